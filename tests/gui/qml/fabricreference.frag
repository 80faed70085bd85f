#version 440
// The glyph field worked out for every pixel on its own: the yardstick the
// per-cell drawing of the background must match.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;      // item size in points
    vec2 pointer;   // points, origin top left; far away for "no pointer"
    float time;     // seconds, already taken modulo 1000
    float cell;     // cell side in points
    float dense;    // 1.0 for the dense variant
};
layout(binding = 1) uniform sampler2D atlas;

void main()
{
    vec2 p = qt_TexCoord0 * size;
    vec2 centre = (floor(p / cell) + 0.5) * cell;
    float d = distance(centre, pointer);
    float response = max(0.0, 1.0 - d / 190.0);
    bool isDense = dense > 0.5;

    // Where the glyph box lies depends on the pointer alone, so the pixels
    // outside it (most of every cell) leave before the wave, the ripple and
    // the atlas are worked out.
    float scale = isDense ? 1.0 : 1.0 + response * min(0.55, max(0.0, (cell - 20.0) / 20.0));
    float travel = min(response * 10.0, max(0.0, (cell - 20.0 * scale) * 0.5));
    vec2 shift = isDense ? vec2(0.0) : (centre - pointer) / max(1.0, d) * travel;

    // The pixel's place in a 16 x 20 point glyph box around the shifted centre.
    vec2 local = (p - centre - shift) / (vec2(16.0, 20.0) * scale) + 0.5;
    if (local.x < 0.0 || local.y < 0.0 || local.x > 1.0 || local.y > 1.0)
        discard; // fully transparent: what lies behind stays as it is

    float wave = sin(centre.x / 110.0 + time * 0.7) * cos(centre.y / 85.0 - time * 0.5);
    float ink = isDense ? max(0.025, 0.18 + wave * 0.15 + response * 0.6)
                        : clamp(0.14 + wave * 0.045 + response * 0.04, 0.08, 0.20);
    float ripple = isDense ? 0.0 : response * sin(d / 22.0) * 0.65;
    float glyph = clamp(floor((wave + ripple + 1.0) * 2.8), 0.0, 5.0);
    float a = texture(atlas, vec2((glyph + local.x) / 6.0, local.y)).a;
    float alpha = ink * a * qt_Opacity;
    // Premultiplied, as the scene graph blends.
    fragColor = vec4(vec3(0.514, 0.671, 1.0) * alpha, alpha);
}

#version 440
// Fades the family rail's left and/or right edge to clear (premultiplied
// colour): full opacity from `stop` inwards, clear at a faded edge.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float stop;      // fraction of the width the fade takes
    float fadeLeft;  // 1: the left edge fades
    float fadeRight; // 1: the right edge fades
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    float t = qt_TexCoord0.x;
    float s = max(stop, 1e-4);
    float left = mix(1.0 - fadeLeft, 1.0, clamp(t / s, 0.0, 1.0));
    float right = mix(1.0 - fadeRight, 1.0, clamp((1.0 - t) / s, 0.0, 1.0));
    fragColor = texture(source, qt_TexCoord0) * (min(left, right) * qt_Opacity);
}

#version 440
// The soft shadow of a rounded rectangle, drawn only outside the shape itself
// so that translucent surfaces do not darken from below.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;   // the shadow item (the shape plus room for the blur)
    vec2 boxSize;    // the shape
    vec2 offset;     // where the shadow falls, relative to the shape
    float radius;
    float blur;
    vec4 color;      // opaque colour
    float strength;  // its opacity
};

float roundedBox(vec2 p, vec2 halfSize, float r)
{
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main()
{
    vec2 p = qt_TexCoord0 * itemSize - itemSize * 0.5;
    float r = min(radius, min(boxSize.x, boxSize.y) * 0.5);
    float sigma = max(blur * 0.5, 0.5);
    float d = roundedBox(p, boxSize * 0.5, r);
    // Logistic approximation of a Gaussian edge.
    float a = 1.0 / (1.0 + exp(1.702 * d / sigma));
    float outside = clamp(roundedBox(p + offset, boxSize * 0.5, r) + 0.5, 0.0, 1.0);
    fragColor = vec4(color.rgb, 1.0) * (a * outside * strength * qt_Opacity);
}

#version 440
// A rounded rectangle filled with a three-stop linear gradient between two
// points (in 0..1 of the item), with antialiased edges. The colours may be
// translucent; they are mixed as they are and premultiplied after.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float radius;
    vec4 startColor;
    vec4 midColor;
    vec4 endColor;
    vec2 startPoint;
    vec2 endPoint;
};

float roundedBox(vec2 p, vec2 halfSize, float r)
{
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main()
{
    vec2 p = qt_TexCoord0 * itemSize;
    float r = min(radius, min(itemSize.x, itemSize.y) * 0.5);
    float d = roundedBox(p - itemSize * 0.5, itemSize * 0.5, r);
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    vec2 axis = (endPoint - startPoint) * itemSize;
    float t = clamp(dot(p - startPoint * itemSize, axis) / max(dot(axis, axis), 1e-4), 0.0, 1.0);
    vec4 c = t < 0.5 ? mix(startColor, midColor, t * 2.0) : mix(midColor, endColor, t * 2.0 - 1.0);
    fragColor = vec4(c.rgb * c.a, c.a) * (coverage * qt_Opacity);
}

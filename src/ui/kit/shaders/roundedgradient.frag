#version 440
// A rounded rectangle filled with a linear gradient between two points (in
// 0..1 of the item), with antialiased edges.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float radius;
    vec4 startColor; // opaque colours; opacity is the item's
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
    vec3 rgb = mix(startColor.rgb, endColor.rgb, t);
    fragColor = vec4(rgb, 1.0) * (coverage * qt_Opacity);
}

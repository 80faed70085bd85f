#version 440
// The background covers its item with one quad; uv runs from (0, 0) at the
// top left to (1, 1) at the bottom right.
layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 1) in vec2 qt_VertexTexCoord;
layout(location = 0) out vec2 vUv;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    vec2 pointer;
    float time;
    float cell;
    float dense;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vUv = qt_VertexTexCoord;
    gl_Position = qt_Matrix * qt_VertexPosition;
}

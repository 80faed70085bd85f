#version 440
// One quad per glyph box; the per-cell work (wave, pointer, ripple, glyph
// choice, step aside) is done on the CPU, once per cell and frame.
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 atlasPoint;
layout(location = 2) in float ink;
layout(location = 0) out vec2 vAtlas;
layout(location = 1) out float vInk;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vAtlas = atlasPoint;
    vInk = ink * qt_Opacity;
    gl_Position = qt_Matrix * position;
}

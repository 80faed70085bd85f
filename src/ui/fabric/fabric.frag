#version 440
// A glyph of the atlas at the cell's ink, in the background's blue.
layout(location = 0) in vec2 vAtlas;
layout(location = 1) in float vInk;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D atlas;

void main()
{
    // The atlas holds the glyphs in the blue, premultiplied, as the scene
    // graph blends: one texture read times the cell's ink per pixel.
    fragColor = texture(atlas, vAtlas) * vInk;
}

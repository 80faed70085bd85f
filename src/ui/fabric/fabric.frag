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
    float alpha = vInk * texture(atlas, vAtlas).a;
    // Premultiplied, as the scene graph blends.
    fragColor = vec4(vec3(0.514, 0.671, 1.0) * alpha, alpha);
}

#version 440

// One pass of a Gaussian blur along `texel` (one texel of the source, in texture
// coordinates): the kernel reaches `reach` texels each side with the weights of standard
// deviation `deviation`, normalised. Every glow radius uses this one shader.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texel;
    float deviation;
    float reach;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 sum = texture(source, qt_TexCoord0);
    float total = 1.0;
    float k = -0.5 / (deviation * deviation);
    // A constant bound with an early exit: some shading languages want loops of fixed length.
    for (int i = 1; i <= 160; ++i) {
        float x = float(i);
        if (x > reach)
            break;
        float w = exp(k * x * x);
        sum += w * (texture(source, qt_TexCoord0 + x * texel)
                    + texture(source, qt_TexCoord0 - x * texel));
        total += 2.0 * w;
    }
    fragColor = sum / total * qt_Opacity;
}

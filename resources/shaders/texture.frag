// The texel at the coordinate, tinted by `color`.
uniform sampler2D tex;
uniform vec4 color;
in vec2 coord;
out vec4 fragColor;

void main()
{
    fragColor = texture(tex, coord) * color;
}

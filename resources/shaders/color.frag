// One colour for every fragment.
uniform vec4 color;
out vec4 fragColor;

void main()
{
    fragColor = color;
}

// Positions in the view's units, mapped by `matrix`; the texture coordinate
// passes on to the fragment shader.
uniform mat4 matrix;
in vec4 vertex;
in vec2 texcoord;
out vec2 coord;

void main()
{
    coord = texcoord;
    gl_Position = matrix * vertex;
}

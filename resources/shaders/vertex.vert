// Positions in the view's units, mapped by `matrix`.
uniform mat4 matrix;
in vec4 vertex;

void main()
{
    gl_Position = matrix * vertex;
}

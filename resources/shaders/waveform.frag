// Vertical min/max bars from a row of column texels: x and y hold a
// column's real interval (or a real layer's samples), z and w its imaginary
// interval. The row position and the amplitude of a fragment come from its
// window position (precise where an interpolated coordinate is not):
// p = window position * fragScale + fragTranslate gives x along the row
// (0 to 1) and y the amplitude. The selection pattern, repeated over the
// window, is subtracted as in the spectrogram: `patternscale`.xy are its
// texels per window pixel.
uniform vec4 fragScale;
uniform vec4 fragTranslate;
uniform sampler2D tex;
uniform sampler2D gradient;
uniform sampler2D pattern;
uniform float multiplier;
uniform vec3 patternscale;
uniform vec4 color;
uniform vec2 luminosity;
in vec2 coord;
out vec4 fragColor;

// 0 for equal ends: a ramp of no height adds nothing.
float linearstep(float a, float b, float v)
{
    return b == a ? 0.0 : clamp((v - a) / (b - a), 0.0, 1.0);
}

// A column's two intervals after the layer's gain; a negative gain turns
// them upside down, so their ends are swapped back; at least a pixel tall.
vec4 column(float x, float pixelHeight)
{
    vec4 t = texture(tex, vec2(x, 0.5)) * multiplier;
    if (!(multiplier > 0.0))
        t = t.yxwz;
    t.y += pixelHeight;
    t.w += pixelHeight;
    return t;
}

// How much the bar covers the pixel at amplitude y: fully when y lies in
// its interval (half open, one pixel tall at least, so a flat signal lights
// exactly one row), plus linear ramps towards the neighbours' intervals a
// and n, which smooth steep slopes.
float coverage(vec2 a, vec2 c, vec2 n, float y)
{
    float result = (c.x <= y && y < c.y) ? 1.0 : 0.0;
    if (a.x <= y && y <= c.x)
        result += linearstep(a.x, c.x, y);
    if (c.y <= y && y <= a.y)
        result += linearstep(a.y, c.y, y);
    if (n.x <= y && y <= c.x)
        result += linearstep(n.x, c.x, y);
    if (c.y <= y && y <= n.y)
        result += linearstep(n.y, c.y, y);
    return result;
}

void main()
{
    vec4 p = gl_FragCoord * fragScale + fragTranslate;
    vec2 d = vec2(abs(dFdx(p.x)), abs(dFdy(p.y)));
    vec4 left = column(p.x - d.x, d.y);
    vec4 centre = column(p.x, d.y);
    vec4 right = column(p.x + d.x, d.y);
    vec2 c = vec2(coverage(left.xy, centre.xy, right.xy, p.y), coverage(left.zw, centre.zw, right.zw, p.y));
    c = clamp(c, 0.0, 1.0) * luminosity;
    fragColor = texture(gradient, vec2(c.x + c.y, 0.5)) * color * patternscale.z
              - texture(pattern, gl_FragCoord.xy * patternscale.xy / vec2(textureSize(pattern, 0)));
}

#pragma once

#include <QColor>
#include <QString>
#include <QVector3D>

#include <memory>
#include <vector>

class QOpenGLShader;
class QOpenGLShaderProgram;
class QOpenGLTexture;

// The OpenGL resources that the spectrogram and waveform views share in
// kind (each view builds its own, in its own context): the two vertex
// shaders, the colour and texture programs, the selection's three pattern
// textures, the control-point sprite and one texture per offered colour
// map (colormapGradient(id, 256, 1, 1.0), linear, clamped to the edge).
//
// createShaders() and createTextures() build them and destroy() frees them,
// each with the view's context current; the resources must be destroyed
// before their context goes. GUI thread only.
class GlViewResources
{
public:
    // The selection's pattern: the texture that is subtracted and the
    // uniform `patternscale` (texels per widget pixel along x and y, colour
    // factor).
    enum class Pattern { None, Checker, Zebra };
    struct PatternChoice
    {
        Pattern pattern = Pattern::None;
        QVector3D scale{0.0f, 0.0f, 1.0f};
    };

    GlViewResources();
    ~GlViewResources();
    GlViewResources(const GlViewResources&) = delete;
    GlViewResources& operator=(const GlViewResources&) = delete;

    // "vertex.vert", "vertextexture.vert", "color.frag" and "texture.frag"
    // from ":/shaders/", and the colour and texture programs.
    void createShaders();
    // The pattern textures, the control sprite and the colour-map textures,
    // each group followed by a GL error check named after it and `where`
    // (as "patterns initialized (spectral, channel 0)").
    void createTextures(const QString& where);
    void destroy();

    QOpenGLShader* vertexShader() const { return m_vertexShader.get(); }
    QOpenGLShader* vertexTextureShader() const { return m_vertexTextureShader.get(); }
    QOpenGLShaderProgram* colorProgram() const { return m_colorProgram.get(); }
    QOpenGLShaderProgram* textureProgram() const { return m_textureProgram.get(); }
    QOpenGLTexture* controlTexture() const { return m_controlTexture.get(); }
    QOpenGLTexture* patternTexture(Pattern pattern) const;
    // The texture of an offered colour map; Grayscale's for any other id.
    QOpenGLTexture* colormapTexture(int id) const;

    // The pattern of a layer: none for layers other than the selection; for
    // the selection, by the setting "selectionpattern" (any case): "none"
    // anywhere in it gives none; else "checker" the checker at 0.5 texels
    // a pixel (0.25 with "big"); any other text the zebra at 0.33 (0.17
    // with "big"). A pattern other than none doubles the colour.
    static PatternChoice choosePattern(bool selection, const QString& setting);
    // The uniform `patternscale` for a framebuffer of `pixelRatio` device
    // pixels per widget pixel: the shaders read the pattern at the window
    // position, which counts device pixels, so the pattern keeps its size on
    // screen at any ratio (a ratio that is not above 0 counts as 1).
    static QVector3D patternScale(const PatternChoice& choice, double pixelRatio);
    // The colour map and tint of a layer: with composite, every layer but
    // the selection shows through `colormap` (Grayscale when it is no
    // offered map) in white; otherwise a layer shows as a Grayscale ramp of
    // its own colour, the selection of `selectionColor`.
    struct Tint
    {
        int colormap = 9;
        QColor color;
    };
    static Tint chooseTint(bool composite, bool selection, int colormap, const QColor& layerColor,
                           const QColor& selectionColor);

    // The setting "selectionpattern" and the colour "colorselection", read
    // at every call.
    static QString selectionPatternSetting();
    static QColor selectionColor();

private:
    std::unique_ptr<QOpenGLShader> m_vertexShader;
    std::unique_ptr<QOpenGLShader> m_vertexTextureShader;
    std::unique_ptr<QOpenGLShader> m_colorShader;
    std::unique_ptr<QOpenGLShaderProgram> m_colorProgram;
    std::unique_ptr<QOpenGLShader> m_textureShader;
    std::unique_ptr<QOpenGLShaderProgram> m_textureProgram;
    std::unique_ptr<QOpenGLTexture> m_patternNone;
    std::unique_ptr<QOpenGLTexture> m_patternChecker;
    std::unique_ptr<QOpenGLTexture> m_patternZebra;
    std::unique_ptr<QOpenGLTexture> m_controlTexture;
    std::vector<std::unique_ptr<QOpenGLTexture>> m_colormapTextures;
};

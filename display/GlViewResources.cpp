/*
 * Builds, hands out and frees the OpenGL objects a view draws with, and works out which pattern
 * and colours a layer gets. createShaders() and createTextures() fill the members, the lookups
 * return borrowed pointers into them, and destroy() empties them again. The static functions touch
 * no GL state: the result of choosePattern() goes through patternScale(), and the map id in a Tint
 * is meant for colormapTexture().
 */
#include "display/GlViewResources.h"

#include "core/AppProperties.h"
#include "display/Colormap.h"
#include "display/GlDiagnostics.h"
#include "display/GlShaders.h"

#include <QImage>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>

namespace {

// An id in the colour-map list, and so an index into m_colormapTextures; the default of
// Tint::colormap in the header must stay equal to it.
constexpr int GrayscaleMap = 9;

std::unique_ptr<QOpenGLTexture> loadPattern(const QString& path, bool flip, QOpenGLTexture::Filter filter)
{
    QImage image(path);
    // mirrored() swaps top and bottom, so the image's last row is uploaded first, at texture
    // coordinate 0.
    if (flip)
        image = image.mirrored();
    auto texture = std::make_unique<QOpenGLTexture>(image, QOpenGLTexture::DontGenerateMipMaps);
    texture->setMinMagFilters(filter, filter);
    // Repeat tiles the small image over any area, since coordinates beyond 1 wrap around.
    texture->setWrapMode(QOpenGLTexture::Repeat);
    return texture;
}

// A white disc with a thin black rim, the control points' sprite.
QImage controlSprite()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    // No pen is set: the rim is QPainter's default black pen, one pixel wide.
    painter.drawEllipse(QRectF(0, 0, 16, 16));
    return image;
}

} // namespace

GlViewResources::GlViewResources() = default;

// Defined here, where the texture and shader classes are complete; the header only declares them,
// and unique_ptr needs the full type to delete.
GlViewResources::~GlViewResources() = default;

void GlViewResources::createShaders()
{
    m_vertexShader = GlShaders::load(QOpenGLShader::Vertex, QStringLiteral(":/shaders/vertex.vert"));
    m_vertexTextureShader = GlShaders::load(QOpenGLShader::Vertex, QStringLiteral(":/shaders/vertextexture.vert"));
    m_colorShader = GlShaders::load(QOpenGLShader::Fragment, QStringLiteral(":/shaders/color.frag"));
    m_colorProgram = GlShaders::link(m_vertexShader.get(), m_colorShader.get());
    m_textureShader = GlShaders::load(QOpenGLShader::Fragment, QStringLiteral(":/shaders/texture.frag"));
    m_textureProgram = GlShaders::link(m_vertexTextureShader.get(), m_textureShader.get());
}

void GlViewResources::createTextures(const QString& where)
{
    m_patternNone = loadPattern(QStringLiteral(":/shaders/patternnone.png"), false, QOpenGLTexture::Nearest);
    m_patternChecker =
        loadPattern(QStringLiteral(":/shaders/patternchecker.png"), false, QOpenGLTexture::Nearest);
    m_patternZebra = loadPattern(QStringLiteral(":/shaders/patternzebra.png"), true, QOpenGLTexture::Linear);
    GlDiagnostics::checkError(QStringLiteral("patterns initialized ") + where);

    m_controlTexture = std::make_unique<QOpenGLTexture>(controlSprite());
    GlDiagnostics::checkError(QStringLiteral("control initialized ") + where);

    // The position in the vector is the map id, so a repeated call must start from an empty
    // vector.
    m_colormapTextures.clear();
    for (int id = 0; id < colormapCount(); ++id) {
        auto texture = std::make_unique<QOpenGLTexture>(colormapGradient(id, 256, 1, 1.0f),
                                                        QOpenGLTexture::DontGenerateMipMaps);
        texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
        texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        m_colormapTextures.push_back(std::move(texture));
    }
    GlDiagnostics::checkError(QStringLiteral("colormaps initialized ") + where);
}

// Resetting an empty pointer does nothing, so a second call is harmless. Afterwards the lookups
// give null until the resources are created again.
void GlViewResources::destroy()
{
    // Programs before the shaders they hold.
    m_colorProgram.reset();
    m_textureProgram.reset();
    m_vertexShader.reset();
    m_vertexTextureShader.reset();
    m_colorShader.reset();
    m_textureShader.reset();
    m_patternNone.reset();
    m_patternChecker.reset();
    m_patternZebra.reset();
    m_controlTexture.reset();
    m_colormapTextures.clear();
}

QOpenGLTexture* GlViewResources::patternTexture(Pattern pattern) const
{
    switch (pattern) {
    case Pattern::Checker: return m_patternChecker.get();
    case Pattern::Zebra: return m_patternZebra.get();
    case Pattern::None: break;
    }
    // Reached by None through the break, so "no pattern" still yields a texture to bind.
    return m_patternNone.get();
}

QOpenGLTexture* GlViewResources::colormapTexture(int id) const
{
    if (id < 0 || id >= int(m_colormapTextures.size()))
        id = GrayscaleMap;
    // The second range check covers the time before createTextures() and after destroy(): with an
    // empty vector any id becomes 9, which is not below 0, and the result is null.
    return id < int(m_colormapTextures.size()) ? m_colormapTextures[size_t(id)].get() : nullptr;
}

GlViewResources::PatternChoice GlViewResources::choosePattern(bool selection, const QString& setting)
{
    PatternChoice choice;
    if (!selection)
        return choice;
    const QString text = setting.toLower();
    // Tested first, so "none" wins over "checker" in the same text.
    if (text.contains(QLatin1String("none")))
        return choice;
    const bool big = text.contains(QLatin1String("big"));
    if (text.contains(QLatin1String("checker"))) {
        // Fewer texels per pixel make a larger pattern: at 0.5 a texel covers 2 widget pixels, at
        // 0.25 it covers 4.
        const float scale = big ? 0.25f : 0.5f;
        choice.pattern = Pattern::Checker;
        choice.scale = QVector3D(scale, scale, 2.0f);
    } else {
        const float scale = big ? 0.17f : 0.33f;
        choice.pattern = Pattern::Zebra;
        choice.scale = QVector3D(scale, scale, 2.0f);
    }
    return choice;
}

QVector3D GlViewResources::patternScale(const PatternChoice& choice, double pixelRatio)
{
    // At ratio 2, a scale of 0.5 texels per widget pixel becomes 0.25 per device pixel. The colour
    // factor z is passed on unchanged.
    const float perPixel = pixelRatio > 0.0 ? float(1.0 / pixelRatio) : 1.0f;
    return QVector3D(choice.scale.x() * perPixel, choice.scale.y() * perPixel, choice.scale.z());
}

GlViewResources::Tint GlViewResources::chooseTint(bool composite, bool selection, int colormap,
                                                  const QColor& layerColor, const QColor& selectionColor)
{
    Tint tint;
    // The selection takes the other branch even with composite on, so its own colour stays visible
    // over the colour map.
    if (composite && !selection) {
        tint.colormap = colormap >= 0 && colormap < colormapCount() ? colormap : GrayscaleMap;
        tint.color = Qt::white;
    } else {
        tint.colormap = GrayscaleMap;
        tint.color = selection ? selectionColor : layerColor;
    }
    return tint;
}

QString GlViewResources::selectionPatternSetting()
{
    return appProperty("selectionpattern", QStringLiteral("checker")).toString();
}

QColor GlViewResources::selectionColor()
{
    QColor color;
    // A name that Qt cannot parse leaves the colour invalid.
    color.setNamedColor(appProperty("colorselection", QStringLiteral("#ffffff")).toString());
    return color;
}

/*
 * Writes OpenGL errors and one-time context details to the Qt log. checkError() pops a code from
 * the current context and hands it to reportError(), which decides whether it is logged. The
 * once-only stages keep their state as dynamic properties of the application object, so that
 * object must exist first. logContextOnce() only tests its property and finishContextLog() sets
 * it, so a view calls them in that order; isFirstFrame() and finishFirstFrame() pair up the same
 * way.
 */
#include "display/GlDiagnostics.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSize>
#include <QSurfaceFormat>

namespace {

const char* const InitializedProperty = "glinitialized";
const char* const RenderedProperty = "glrendered";

// A property that was never set reads as an invalid QVariant, whose toBool() is false, so nothing
// needs initialising at start-up.
bool propertySet(const char* name)
{
    return QCoreApplication::instance()->property(name).toBool();
}

void setProperty(const char* name)
{
    QCoreApplication::instance()->setProperty(name, true);
}

QString glString(QOpenGLFunctions* functions, GLenum name)
{
    // A failed query returns null, which fromLatin1() turns into an empty string, so the log line
    // only lacks that part.
    return QString::fromLatin1(reinterpret_cast<const char*>(functions->glGetString(name)));
}

} // namespace

namespace GlDiagnostics {

QString errorName(unsigned code)
{
    switch (code) {
    case 0x500: return QStringLiteral("GL_INVALID_ENUM");
    case 0x501: return QStringLiteral("GL_INVALID_VALUE");
    case 0x502: return QStringLiteral("GL_INVALID_OPERATION");
    case 0x503: return QStringLiteral("GL_STACK_OVERFLOW");
    case 0x504: return QStringLiteral("GL_STACK_UNDERFLOW");
    case 0x505: return QStringLiteral("GL_OUT_OF_MEMORY");
    case 0x506: return QStringLiteral("GL_INVALID_FRAMEBUFFER_OPERATION");
    default: return QString();
    }
}

bool reportError(unsigned code, bool openGlEs, const QString& step)
{
    if (code == 0)
        return false;
    // OpenGL ES drivers raise it for queries that desktop contexts answer;
    // it says nothing about our drawing there.
    if (code == GL_INVALID_ENUM && openGlEs)
        return true;
    // Code 0x502 gives "gl error: 0x502 GL_INVALID_OPERATION (step)". The two-argument arg() fills
    // both places in one pass, so a "%1" inside `step` is not replaced.
    qWarning().noquote() << QStringLiteral("gl error: 0x%1 %2 (%3)").arg(code, 0, 16).arg(errorName(code), step);
    return true;
}

bool checkError(const QString& step)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    // glGetError() clears the flag it returns. An error left by an earlier, unchecked step is
    // therefore reported under this `step`.
    return reportError(context->functions()->glGetError(), context->isOpenGLES(), step);
}

void logContextOnce(const QSurfaceFormat& surface)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (propertySet(InitializedProperty) || !context)
        return;
    QOpenGLFunctions* functions = context->functions();
    const bool es = context->isOpenGLES();
    qInfo().noquote() << QStringLiteral("GPU: ") + glString(functions, GL_VENDOR) + QStringLiteral(" / ")
                             + glString(functions, GL_RENDERER);
    const QString profile = surface.profile() == QSurfaceFormat::CompatibilityProfile
                                ? QStringLiteral(" Compatibility")
                                : QStringLiteral(" Core");
    qInfo().noquote() << QStringLiteral("OGL: ") + glString(functions, GL_VERSION) + QStringLiteral(" / ")
                             + glString(functions, GL_SHADING_LANGUAGE_VERSION) + QStringLiteral(" / ")
                             + (es ? QStringLiteral("OpenGL ES ") : QStringLiteral("OpenGL "))
                             + QString::number(surface.majorVersion()) + QLatin1Char('.')
                             + QString::number(surface.minorVersion()) + profile;
    const int major = surface.majorVersion();
    const int minor = surface.minorVersion();
    // The minor number counts only for major 3: desktop 3.2 warns, 3.3 and 4.0 do not. Both
    // numbers come from `surface`, not from the GL_VERSION string.
    if (es && major < 3)
        qWarning().noquote() << QStringLiteral("No OpenGL ES 3.0 support (%1.%2)").arg(major).arg(minor);
    else if (!es && (major < 3 || (major == 3 && minor < 3)))
        qWarning().noquote() << QStringLiteral("No OpenGL 3.3 support (%1.%2)").arg(major).arg(minor);
    qDebug() << context->extensions();
}

void finishContextLog(const QString& viewName, bool contextValid)
{
    if (propertySet(InitializedProperty))
        return;
    qInfo().noquote() << QStringLiteral("OGL Initialized (%1, %2)")
                             .arg(viewName, contextValid ? QStringLiteral("true") : QStringLiteral("false"));
    // Set even when `contextValid` is false, so later views do not log the context again.
    setProperty(InitializedProperty);
}

bool isFirstFrame()
{
    return !propertySet(RenderedProperty);
}

void finishFirstFrame(const QString& viewName, const QSize& size)
{
    // The property is not tested here: a caller that skips isFirstFrame() would log this line at
    // every frame.
    qInfo().noquote() << QStringLiteral("OGL Rendered (%1, %2x%3)").arg(viewName).arg(size.width()).arg(size.height());
    setProperty(RenderedProperty);
}

} // namespace GlDiagnostics

/*
 * Compiles shader resources for the kind of context that is current and links them in pairs into
 * programs. load() puts versionHeader() before the source, because GLSL accepts only comments and
 * white space ahead of #version.
 */
#include "display/GlShaders.h"

#include <QDebug>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

namespace GlShaders {

QByteArray versionHeader(bool openGlEs)
{
    return openGlEs ? QByteArrayLiteral("#version 300 es\nprecision highp float;\nprecision highp int;\n")
                    : QByteArrayLiteral("#version 330\n");
}

std::unique_ptr<QOpenGLShader> load(QOpenGLShader::ShaderType type, const QString& path)
{
    auto shader = std::make_unique<QOpenGLShader>(type);
    // Without a current context the desktop header is chosen.
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    QFile file(path);
    const bool read = file.open(QIODevice::ReadOnly);
    const QByteArray source = versionHeader(context && context->isOpenGLES()) + file.readAll();
    // An unreadable resource skips compilation, so a header alone is never compiled.
    if (!read || !shader->compileSourceCode(source))
        qWarning().noquote() << path + QStringLiteral(" compilation failed");
    return shader;
}

std::unique_ptr<QOpenGLShaderProgram> link(QOpenGLShader* vertex, QOpenGLShader* fragment)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    program->addShader(vertex);
    program->addShader(fragment);
    program->link();
    return program;
}

} // namespace GlShaders

#pragma once

#include <QByteArray>
#include <QOpenGLShader>
#include <QString>

#include <memory>

class QOpenGLShaderProgram;

// Shader loading of the OpenGL views. The shader resources hold no version
// line: the loader puts the one of the current context in front.
//
// GUI thread, with the view's context current.
namespace GlShaders {

// "#version 300 es\nprecision highp float;\nprecision highp int;\n" for
// OpenGL ES, "#version 330\n" for desktop OpenGL.
QByteArray versionHeader(bool openGlEs);

// The resource at `path` behind the current context's header, compiled.
// A shader that does not compile (or a resource that cannot be read) is
// logged as "<path> compilation failed" and returned all the same.
std::unique_ptr<QOpenGLShader> load(QOpenGLShader::ShaderType type, const QString& path);

// A program of the two shaders (not owned; they must outlive it), linked.
// The link result is not checked: a failed shader was logged when it was
// loaded, and drawing goes on with what the driver allows.
std::unique_ptr<QOpenGLShaderProgram> link(QOpenGLShader* vertex, QOpenGLShader* fragment);

} // namespace GlShaders

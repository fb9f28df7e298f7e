#pragma once

#include <QString>

class QSize;
class QSurfaceFormat;

// What the OpenGL views log about the graphics stack: the GL errors a step
// left behind, and, once per process, the GPU and OpenGL details of the
// first view's context and the first frame drawn. "Once per process" is
// kept in the application properties "glinitialized" and "glrendered",
// which every OpenGL view shares.
//
// GUI thread only; the functions that read GL need the view's context
// current.
namespace GlDiagnostics {

// The name of a GL error code ("GL_INVALID_ENUM" ... for 0x500 to 0x506);
// empty for any other code.
QString errorName(unsigned code);

// Reports one error code: 0 logs nothing and gives false. GL_INVALID_ENUM
// on an OpenGL ES context logs nothing and gives true. Any other code logs
// the warning "gl error: 0x<code in lower-case hex> <name> (<step>)" and
// gives true.
bool reportError(unsigned code, bool openGlEs, const QString& step);

// Pops one error of the current context and reports it (reportError).
bool checkError(const QString& step);

// When "glinitialized" is not set: logs the info lines "GPU: <vendor> /
// <renderer>" and "OGL: <version> / <shading language> / OpenGL[ ES]
// <major>.<minor> Core|Compatibility", warns when `surface` is below
// OpenGL 3.3 ("No OpenGL 3.3 support (m.n)") or OpenGL ES 3.0 ("No OpenGL
// ES 3.0 support (m.n)"), and logs the context's extensions as a debug line.
void logContextOnce(const QSurfaceFormat& surface);
// When "glinitialized" is not set: logs "OGL Initialized (<view>, true|false)"
// and sets it.
void finishContextLog(const QString& viewName, bool contextValid);

// True until some view has drawn its first frame ("glrendered" not set).
bool isFirstFrame();
// Logs "OGL Rendered (<view>, <width>x<height>)" and sets "glrendered".
void finishFirstFrame(const QString& viewName, const QSize& size);

} // namespace GlDiagnostics

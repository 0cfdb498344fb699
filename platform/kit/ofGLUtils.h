#pragma once
// Pixel-transfer facts of GL internal formats.
#include "ofConstants.h"

// The pixel format that matches an internal format (GL_RED_INTEGER for GL_R32UI, GL_RG for GL_RG16F, ...).
GLenum ofGetGLFormatFromInternal(GLint glInternalFormat);
// The component type that matches an internal format (GL_FLOAT for float formats, ...).
GLenum ofGetGlTypeFromInternal(GLint glInternalFormat);
int ofGetNumChannelsFromGLFormat(GLenum glFormat);
int ofGetBytesPerChannelFromGLType(GLenum glType);
bool ofIsIntegerInternalFormat(GLint glInternalFormat);
bool ofIsCompressedInternalFormat(GLint glInternalFormat);

package android.opengl;

/** A GL context, as the encoder hands it to the Java codec. */
public class EGLContext {}

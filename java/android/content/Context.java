package android.content;

/** The application context, as the engine hands it through. */
public class Context {}

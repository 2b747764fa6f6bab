package com.corvane.videoengine;

/** The hardware encoder's EGL frame callback, as the screen capture receives it. */
public class EglFrameCallback {}

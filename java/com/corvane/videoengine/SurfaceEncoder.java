package com.corvane.videoengine;

/** The application's surface encoder: the engine only passes it on. */
public class SurfaceEncoder {}

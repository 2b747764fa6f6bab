package com.zelvor.mivo.corvanesdk.jni;

// The Java side of the video call library's JNI entry: the application hands over its
// context once, before the media service starts.
public class CorvaneSdkJni {
    static {
        System.loadLibrary("corvane_call_video");
    }

    public native int corvaneSetAndroidObject(android.content.Context ctx);
}

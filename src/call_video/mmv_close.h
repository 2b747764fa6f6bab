// The close of a video call channel: the steps MMVCloseWithSwitch runs on the
// message thread, and the release of a socket record that the close and the
// instance's end share.
#pragma once

#include <stdint.h>

#include "mmv_api.h"
#include "mmv_instance.h"

namespace mmv {

// No engine call: the encoder is connected to no decoder channel.
void CloseCodecConnection(MMV_INSTANCE *pstMmv);
// Capture close (which disconnects the capture from the encoder), encoder
// close, then event 1.
void CloseLocalVideo(MMV_INSTANCE *pstMmv);
// Unregisters engine message 620; event 5 only when the engine accepted.
void CloseRemoteVideo(MMV_INSTANCE *pstMmv);
// 1 with the instance's own sockets closed and its record freed, 0 without a
// record.
uint32_t VideoCloseMediaSocket(MMV_INSTANCE *pstMmv);

// The instance's own socket record that a later open replaced by the caller's
// goes when the close ends the keep-alive thread, unless a capture thread still
// runs that may be sending on it (then with the instance's end).
void ReleaseRetiredSocket(MMV_INSTANCE *pstMmv);

// Closes each socket of the record that is not -1 through the media-socket
// layer, then frees the record.
void ReleaseSocketRecord(const MMV_INSTANCE *pstMmv, MMV_MEDIA_SOCKET *pstSock);

// Stops, closes and ends every instance with a part still open, its threads
// ended: the caller unloads the library after MMVExit, and their code goes with
// it. An instance that never opened anything runs nothing and stays.
void CloseLeftInstances();

}  // namespace mmv

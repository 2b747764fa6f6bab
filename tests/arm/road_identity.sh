#!/usr/bin/env bash
# The whole road of the cross build, run under its emulator, gives the native
# build's air-aux frames and RTP packets for the same pictures, byte for byte (the
# clock's and the random source's RTP fields written normalised by the program);
# ffmpeg decodes the frames without an error, and receives the packets through an
# SDP on a local UDP port and decodes what it took, a picture for each.
#
# usage: road_identity.sh WORKDIR NATIVE_ROAD CROSS_ROAD [EMULATOR...]
#   CROSS_PERIOD_MS in the environment: the cross road's least picture period (the
#   native build compares itself, fed as fast as its frames come out, with itself at
#   the channel's rate: the pace must not show in the output).
set -euo pipefail

work=$1 native=$2 cross=$3
shift 3
emulator=("$@")
for tool in ffmpeg cmp python3; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing"; exit 1; }
done

# The program's picture size; 45 pictures: three seconds of the channel.
width=640 height=480 pictures=45
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$native" native $pictures >native.log 2>&1 || { tail -20 native.log; echo "FAIL native road"; exit 1; }
"${emulator[@]+"${emulator[@]}"}" "$cross" cross $pictures ${CROSS_PERIOD_MS:-} >cross.log 2>&1 ||
  { tail -20 cross.log; echo "FAIL cross road"; exit 1; }

status=0
for file in frames.h264 frames.txt rtp.bin; do
  cmp "native/$file" "cross/$file" || { echo "FAIL $file differs"; status=1; }
done
[ "$(wc -l <cross/frames.txt)" -eq $pictures ] || { echo "FAIL not one frame a picture"; status=1; }

picture=$((width * height * 3 / 2))
ffmpeg -nostdin -v error -err_detect explode -xerror -i cross/frames.h264 \
  -f rawvideo -pix_fmt yuv420p -y frames.yuv
[ "$(stat -c %s frames.yuv)" -eq $((picture * pictures)) ] ||
  { echo "FAIL the frames decode to $(stat -c %s frames.yuv) bytes"; status=1; }

# The packets to ffmpeg as a peer gets them: an SDP of a free local port pair, the
# packets one by one, and a BYE (an empty receiver report first) that ends its input.
python3 - cross/rtp.bin received.h264 <<'EOF'
import socket, struct, subprocess, sys, time

packets, received = sys.argv[1], sys.argv[2]
while True:
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1] & ~1
    probe.close()
    try:
        for p in (port, port + 1):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("127.0.0.1", p))
            s.close()
        break
    except OSError:
        continue
with open("road.sdp", "w") as f:
    f.write("v=0\no=- 0 0 IN IP4 127.0.0.1\ns=road\nc=IN IP4 127.0.0.1\nt=0 0\n"
            f"m=video {port} RTP/AVP 96\na=rtpmap:96 H264/90000\n"
            "a=fmtp:96 packetization-mode=1\n")
ffmpeg = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-protocol_whitelist",
                           "file,udp,rtp", "-i", "road.sdp", "-c", "copy", "-f", "h264", "-y",
                           received])
hexport = f":{port:04X} "
deadline = time.monotonic() + 20
while hexport not in open("/proc/net/udp").read():
    if time.monotonic() > deadline or ffmpeg.poll() is not None:
        sys.exit("FAIL ffmpeg is not listening on %d" % port)
    time.sleep(0.02)
data = open(packets, "rb").read()
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
at = 0
while at < len(data):
    (length,) = struct.unpack(">I", data[at:at + 4])
    out.sendto(data[at + 4:at + 4 + length], ("127.0.0.1", port))
    at += 4 + length
    time.sleep(0.001)
out.sendto(bytes([0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 203, 0, 1, 0, 0, 0, 0]),
           ("127.0.0.1", port + 1))
sys.exit(0 if ffmpeg.wait(timeout=30) == 0 else "FAIL ffmpeg ended with an error")
EOF
ffmpeg -nostdin -v error -err_detect explode -xerror -i received.h264 \
  -f rawvideo -pix_fmt yuv420p -y received.yuv
[ "$(stat -c %s received.yuv)" -eq $((picture * pictures)) ] ||
  { echo "FAIL the packets decode to $(stat -c %s received.yuv) bytes"; status=1; }

[ $status -eq 0 ] || exit 1
echo "identical roads ($pictures pictures: $(stat -c %s cross/frames.h264) bytes of frames," \
  "$(stat -c %s cross/rtp.bin) bytes of packets); ffmpeg decodes both"

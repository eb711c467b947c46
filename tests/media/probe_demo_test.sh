#!/usr/bin/env bash
# The probe against the demo camera's stream on the peer camera, playing on
# the PulseAudio peer: exit code 0 and a tone of about 1000 Hz.
set -uo pipefail
probe=$1
source "$(dirname "$0")/../support/require_peers.sh"
kx_require_peers KX_RTSP_CAMERA PULSE_SERVER
logdir=$(mktemp -d)
trap 'rm -rf "$logdir"' EXIT
# Nothing listens on port 1: "could not open".
"$probe" rtsp://127.0.0.1:1/none --seconds 1 --log-dir "$logdir" >/dev/null 2>&1
code=$?
[ $code -eq 2 ] || { echo "closed port: exit code $code, expected 2"; exit 1; }
# A stream without video: "no video".
"$probe" "$KX_RTSP_CAMERA/pcmu" --seconds 1 --log-dir "$logdir" >/dev/null 2>&1
code=$?
[ $code -eq 3 ] || { echo "audio-only stream: exit code $code, expected 3"; exit 1; }
# An address with a password: neither the JSON nor the text report nor the
# log shows the password; the address itself is shown masked.
secret_url="rtsp://kxuser:kx-Secret-7@${KX_RTSP_CAMERA#rtsp://}/pcmu"
for format in --json ""; do
  shown=$("$probe" "$secret_url" --seconds 1 $format --log-dir "$logdir" 2>&1)
  if grep -q 'kx-Secret-7' <<<"$shown"; then echo "password printed ($format):"; echo "$shown"; exit 1; fi
  grep -q 'rtsp://kxuser:\*\*\*@127.0.0.1' <<<"$shown" || { echo "masked address missing ($format):"; echo "$shown"; exit 1; }
done
if grep -rq 'kx-Secret-7' "$logdir"; then echo "password in the log:"; grep -r 'kx-Secret-7' "$logdir"; exit 1; fi
grep -rq 'URL: rtsp://kxuser:\*\*\*@' "$logdir" || { echo "masked address missing from the log"; exit 1; }
out=$("$probe" "$KX_RTSP_CAMERA/demo" --seconds 6 --json --log-dir "$logdir")
code=$?
echo "$out"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
/usr/bin/python3 - "$out" <<'PY' || exit 1
import json, sys
r = json.loads(sys.argv[1])
ok = True
def check(cond, what):
    global ok
    if not cond:
        print("FAILED:", what); ok = False
check(r["pictures"] > 50 and (r["picture_width"], r["picture_height"]) == (1280, 720), "pictures 1280x720")
check(r["audio_chunks"] > 50, "audio chunks output")
# The analyser gets every frame of the AAC chunks: the line lies within one FFT bin (11.72 Hz).
check(abs(r["dominant_hz"] - 1000) <= 12, "dominant frequency within a bin of 1000 Hz")
check(r["peak_dbfs"] is not None and -8 <= r["peak_dbfs"] <= -3, "peak of the loudest step near -6 dBFS")
check(r["reconnections"] == 0, "no reconnection")
check(r["video_info"].startswith("Codec: [H.264"), "video information")
log = open(r["log_file"], encoding="utf-8-sig").read()
check("DoPreviewStart" in log and "ThreadProcAV done" in log, "log file written")
sys.exit(0 if ok else 1)
PY

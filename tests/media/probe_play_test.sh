#!/usr/bin/env bash
# The probe playing on the sound peer: the demo camera's report with the
# password masked everywhere, then mono tones as the sink records them.
source "$(dirname "$0")/../support/probe_script.sh"
kx_require_peers KX_RTSP_CAMERA PULSE_SERVER
"$probe" "rtsp://kxuser:kx-Secret-7@${KX_RTSP_CAMERA#rtsp://}/demo" --seconds 6 --json --log-dir "$work/log" \
  >"$work/demo.json" 2>"$work/demo.err"
echo "demo exit code $?" >>"$work/demo.err"
for mount in tone3001 tone437; do  # played on the default sink (float 48 kHz stereo), recorded from its monitor
  parec --latency-msec=20 --raw --format=s16le --channels=2 --rate=48000 -d kx_float.monitor >"$work/$mount.raw" &
  rec=$!
  "$probe" "$KX_RTSP_CAMERA/$mount" --seconds 6 --json --log-dir "$work" >"$work/$mount.json" 2>"$work/$mount.err"
  kill $rec
  wait $rec 2>/dev/null
done

/usr/bin/python3 - "$work" "$support/sound_gaps.py" <<'PY'
import glob, json, math, statistics, struct, subprocess, sys
work, gaps_script = sys.argv[1], sys.argv[2]
from checks import expect, done
r = json.load(open(work + "/demo.json"))
expect("demo exit code 0" in open(work + "/demo.err").read(), "the demo camera's exit code")
expect(r["pictures"] > 50 and (r["picture_width"], r["picture_height"]) == (1280, 720), "pictures 1280x720: %s" % r)
expect(r["audio_chunks"] > 50 and r["reconnections"] == 0, "audio chunks output, no reconnection")
# The analyser gets every frame of the AAC chunks: the line lies within one FFT bin (11.72 Hz).
expect(abs(r["dominant_hz"] - 1000) <= 12, "dominant %s Hz within a bin of 1000 Hz" % r["dominant_hz"])
expect(r["peak_dbfs"] is not None and -8 <= r["peak_dbfs"] <= -3, "peak of the loudest step %s near -6 dBFS" % r["peak_dbfs"])
expect(r["video_info"].startswith("Codec: [H.264"), "video information")
log = "".join(open(f, encoding="utf-8-sig").read() for f in glob.glob(work + "/log/*"))
expect("DoPreviewStart" in log and "ThreadProcAV done" in log, "log file written")
expect("URL: rtsp://kxuser:***@127.0.0.1" in log and "rtsp://kxuser:***@127.0.0.1" in r["url"], "the address shown masked")
expect("kx-Secret-7" not in log + open(work + "/demo.json").read() + open(work + "/demo.err").read(), "no password shown")

bin_hz = 48000 / 4096
# 3001 Hz G.711, upsampled, may peak up to 1 dB over; a wrong channel gain reads 3 dB low.
level_ok = lambda peak: peak > 0 and -6.52 <= 20 * math.log10(peak) <= -5.02
for mount, hz in (("tone3001", 3001.0), ("tone437", 437.0)):
    r = json.load(open("%s/%s.json" % (work, mount)))
    expect(abs(r["dominant_hz"] - round(hz / bin_hz) * bin_hz) < 0.01, "%s: dominant %s Hz" % (mount, r["dominant_hz"]))
    expect(level_ok(10 ** ((r["peak_dbfs"] or -99) / 20)) and r["reconnections"] == 0, "%s: input %s" % (mount, r))
    data = open("%s/%s.raw" % (work, mount), "rb").read()
    samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
    for side in (0, 1):
        ch = samples[side::2]
        expect(level_ok(max(map(abs, ch), default=0) / 32768.0), "%s: sink side %d level" % (mount, side))
        # The median period, so that a gap never reads as a pitch error (gaps are counted below).
        t = [i + ch[i] / (ch[i] - ch[i + 1]) for i in range(len(ch) - 1) if ch[i] < 0 <= ch[i + 1]]
        pitch = 48000 / statistics.median(b - a for a, b in zip(t, t[1:])) if len(t) > 100 else 0
        expect(abs(pitch - hz) < hz * 0.01, "%s: sink side %d tone %.2f Hz" % (mount, side, pitch))
    # A run of exact zeros of 1 ms or more inside the sound is a gap (a dry sink); chopped sound has many.
    g = json.loads(subprocess.check_output(["/usr/bin/python3", gaps_script, "%s/%s.raw" % (work, mount)]))
    print(mount, g)
    expect(g["sound_s"] > 2 and g["gaps"] <= 2 and g["silent_ms"] < 200, "%s: sink %s" % (mount, g))
done()
PY

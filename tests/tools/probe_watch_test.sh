#!/usr/bin/env bash
# The watch scraped by a real Prometheus: two cameras, our own killed for 10 s
# and started again; SIGINT ends the watch with a report of the drop.
source "$(dirname "$0")/../support/probe_script.sh"
kx_require_peers KX_RTSP_CAMERA KX_PROMETHEUS
camera_script="$support/../../tools/demo-camera/rtsp_camera.py"
cam_pid=
watch_pid=
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  [ -n "$cam_pid" ] && kill "$cam_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_camera() {  # PORT (0: any)
  : >"$work/cam.out"
  /usr/bin/python3 "$camera_script" --port "$1" \
    --mount "/one=audiotestsrc is-live=true wave=sine freq=437 volume=0.25 ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! avenc_aac ! rtpmp4gpay name=pay0 pt=97" \
    >"$work/cam.out" 2>"$work/cam.err" &
  cam_pid=$!
  for _ in $(seq 300); do grep -q '^PORT ' "$work/cam.out" && return 0; sleep 0.1; done
  echo "our camera did not start"; cat "$work/cam.err"; return 1
}

query() {  # PROMQL: prints the first sample's value, or nothing
  curl -sf "$KX_PROMETHEUS/api/v1/query" --data-urlencode "query=$1" |
    /usr/bin/python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "")'
}

wait_for() {  # SECONDS PROMQL VALUE
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    [ "$(query "$2")" = "$3" ] && return 0
    sleep 0.5
  done
  echo "FAILED: $2 never read $3 within $1 s (last: $(query "$2"))"
  return 1
}

start_camera 0 || exit 1
port=$(sed -n 's/^PORT //p' "$work/cam.out")
printf 'Gate\t%s/av\nOwn\trtsp://own:S3cretOwn@127.0.0.1:%s/one\n' "$KX_RTSP_CAMERA" "$port" >"$work/site.txt"
"$probe" --list "$work/site.txt" --watch --measure --metrics-listen "127.0.0.1:$KX_METRICS_PORT" \
  --log-dir "$work/log" >"$work/report.json" 2>"$work/watch.err" &
watch_pid=$!
status=0

wait_for 40 'sum(kxtonescope_camera_up)' 2 || status=1
# Prometheus stores what the probe serves (-6.02 dBFS once the held-back 3 s passed).
end=$((SECONDS + 30))
until [ -n "$(query 'kxtonescope_audio_peak_dbfs{camera="Gate"} > -20')" ] || [ $SECONDS -ge $end ]; do sleep 0.5; done
stored=$(query 'kxtonescope_audio_peak_dbfs{camera="Gate"}')
served=$(curl -sf "http://127.0.0.1:$KX_METRICS_PORT/metrics" | sed -n 's/^kxtonescope_audio_peak_dbfs{camera="Gate"} //p')
/usr/bin/python3 -c 'import sys; s, p = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if abs(s - p) <= 0.5 and abs(p + 6.02) <= 0.5 else 1)' \
  "${stored:-nan}" "${served:-nan}" || { echo "FAILED: stored $stored dBFS, served $served dBFS"; status=1; }
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$KX_METRICS_PORT/other")" = 404 ] ||
  { echo "FAILED: another path is not refused with 404"; status=1; }

# Killed for 10 s: down; back on the same port: up again within the backoff step.
kill "$cam_pid"; wait "$cam_pid" 2>/dev/null
wait_for 30 'kxtonescope_camera_up{camera="Own"}' 0 || status=1
[ "$(query 'kxtonescope_camera_up{camera="Gate"}')" = 1 ] || { echo "FAILED: the other camera went down too"; status=1; }
sleep 10
start_camera "$port" || status=1
back=$SECONDS
wait_for 45 'kxtonescope_camera_up{camera="Own"}' 1 || status=1
echo "up again $((SECONDS - back)) s after the camera came back"

kill -INT "$watch_pid"
wait "$watch_pid"
code=$?
watch_pid=""
[ $code = 0 ] || { echo "FAILED: the watch ended with $code"; status=1; }
/usr/bin/python3 - "$work/report.json" <<'PY' || status=1
import json, sys
report = json.load(open(sys.argv[1]))
from checks import expect, done
by = {c["name"]: c for c in report}
own, gate = by.get("Own"), by.get("Gate")
expect(own and gate, "both cameras in the report: %s" % list(by))
drops = [e for e in own["events"] if e["kind"] == "drop"]
expect(len(drops) == 1 and drops[0]["duration_s"] >= 10, "one drop of 10 s or more: %s" % own["events"])
expect(own["up"] and own["reconnections"] >= 1, "Own up again and counted: %s" % own)
expect(not [e for e in gate["events"] if e["kind"] == "drop"], "Gate never dropped: %s" % gate["events"])
expect(gate["measurements"] and gate["measurements"]["integrated_lufs"] is not None, "Gate measured")
done()
PY
if grep -q S3cret "$work/report.json" "$work/watch.err" "$work"/log/*; then echo "FAILED: a password in the output"; status=1; fi
[ $status = 0 ] || cat "$work/report.json" "$work/watch.err"
exit $status

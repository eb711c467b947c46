#!/usr/bin/env bash
# The site check of a healthy camera, a silent one and a port that never
# answers; then the program's own bookmark file, and an unreadable one.
source "$(dirname "$0")/../support/probe_script.sh"
kx_require_peers KX_RTSP_CAMERA
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True: held.append(s.accept()[0])
' >"$work/port" &
hole=$!
trap 'kill $hole 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
cam=${KX_RTSP_CAMERA#rtsp://}
# The worst camera first: the exit code is the worst of all, not the last one's.
printf '# a site of three\n\nrtsp://hall:S3cretHall@127.0.0.1:%s/never\nGate\trtsp://gate:S3cretGate@%s/av\nYard <east>\trtsp://yard:S3cretYard@%s/avsilent\nnot a camera\n' \
  "$port" "$cam" "$cam" >"$work/site.txt"

"$probe" --list "$work/site.txt" --jobs 3 --seconds 5 --measure --html "$work/site.html" --log-dir "$work/log" \
  >"$work/site.json" 2>"$work/site.err"
code=$?
status=0
/usr/bin/python3 - "$work" "$code" <<'PY' || status=1
import glob, html.parser, json, sys
work, code = sys.argv[1], int(sys.argv[2])
from checks import expect, done
cams = json.load(open(work + "/site.json"))
expect([c["name"] for c in cams] == ["rtsp://hall:***@127.0.0.1:%s/never" % open(work + "/port").read().strip(), "Gate", "Yard <east>"],
       "one entry per camera, in the list's order: %s" % [c["name"] for c in cams])
hall, gate, yard = cams
expect(gate["status"] == "ok" and gate["pictures"] > 0 and gate["audio_frames"] > 0, "the healthy camera: %s" % gate)
expect(abs(gate["dominant_hz"] - 1000) < 12, "the healthy camera's tone: %s" % gate["dominant_hz"])
expect(yard["status"] == "sound fault" and yard["exit_code"] == 5 and "silent" in [f["code"] for f in yard["measurements"]["verdict"]],
       "the silent camera: %s" % yard["status"])
expect(hall["status"] == "could not open" and hall["exit_code"] == 2 and hall["reason"], "the port that never answers: %s" % hall)
expect(code == 2, "exit code is the worst of the cameras' (2), got %d" % code)
expect("line 6: not a camera address" in open(work + "/site.err").read(), "the garbage line is reported by number")

# Balanced and well-formed: every element closed in order, nothing from outside.
class Page(html.parser.HTMLParser):
    void = {"meta", "img", "br", "link"}
    def __init__(self):
        super().__init__(); self.stack = []; self.images = []; self.bad = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "img": self.images.append(a.get("alt")); self.bad += [] if a.get("src", "").startswith("data:image/png;base64,") else [a.get("src")]
        if tag in ("script", "link"): self.bad.append(tag)
        if tag not in self.void: self.stack.append(tag)
    def handle_endtag(self, tag):
        if not self.stack or self.stack.pop() != tag: self.bad.append("/" + tag)
page = Page(); page.feed(open(work + "/site.html", encoding="utf-8").read()); page.close()
expect(not page.bad and not page.stack, "well-formed, self-contained page: %s %s" % (page.bad, page.stack))
expect(page.images.count("picture") == 2, "two snapshots: %s" % page.images)
expect(page.images.count("spectrum") == 1, "one spectrum (the silent camera has none): %s" % page.images)
expect("Yard &lt;east&gt;" in open(work + "/site.html").read(), "names are escaped")

for f in [work + "/site.json", work + "/site.err", work + "/site.html"] + glob.glob(work + "/log/*"):
    text = open(f, errors="replace").read()
    expect("S3cret" not in text, "no password in " + f)
done()
PY
[ $status = 0 ] || cat "$work/site.json" "$work/site.err"

# The program's own bookmarks by default: an audio-only camera has no video (3).
mkdir -p "$work/data/KEXAR/kxToneScope"
printf '<?xml version="1.0"?>\n<Bookmark><Item Name="Tone" Url="%s/tone437"/></Bookmark>\n' "$KX_RTSP_CAMERA" \
  >"$work/data/KEXAR/kxToneScope/Bookmark.xml"
XDG_DATA_HOME="$work/data" "$probe" --bookmarks --seconds 2 >"$work/bm.json" 2>"$work/bm.err"
code=$?
/usr/bin/python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); sys.exit(0 if [x["name"] for x in c]==["Tone"] and c[0]["status"]=="no video" else 1)' "$work/bm.json" &&
  [ $code = 3 ] || { echo "FAILED: the default bookmark file (exit $code)"; cat "$work/bm.json" "$work/bm.err"; status=1; }

# A bookmark file that cannot be read: a clear error, exit 1.
printf '<Bookmark><Item Name="x"' >"$work/broken.xml"
"$probe" --bookmarks "$work/broken.xml" >"$work/out" 2>"$work/err"
code=$?
[ $code = 1 ] && grep -q "broken.xml: not a bookmark file" "$work/err" ||
  { echo "FAILED: unreadable bookmarks gave $code"; cat "$work/err"; status=1; }
exit $status

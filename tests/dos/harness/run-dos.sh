#!/bin/bash
# run-dos.sh - boot a DOS (FreeDOS, MS-DOS 4.00 or Enhanced DR-DOS, from $KRONSET_DOS_CACHE) in QEMU (headless), run one DOS program against data disk image(s),
# print what the program wrote to stdout/stderr, and exit with the program's exit code.
#
# usage: run-dos.sh [options] PROGRAM.COM|PROGRAM.EXE [ARGS...]
#   -d IMG      data image; <= 2.88 MB -> floppy B:, larger -> hard disk (needs an MBR partition table)
#   --fd IMG    force floppy B:            --hd IMG   force hard disk (1st -> C:, 2nd -> D:)
#   --empty-fdb a second floppy drive (B:) without a disk in it: every access is "not ready"
#   --ro        attach the data images read-only (the drive reports write protection)
#   --key SECS KEY  press KEY (QEMU sendkey name, e.g. ctrl-c) SECS seconds after the program started
#   --key-gate F    with --key: count the SECS from when file F exists on the host (a test makes it
#               when it sees the run at work, say on a data image), not from the program's start
#   --cwd X:    current drive when the program starts (default: C: if a hard disk, else B:, else A:)
#   --cd DIR    current directory on that drive when the program starts (default \)
#   --fdro IMG  floppy B:, write-protected
#   --file F    extra file copied to A:\BIN (repeatable)
#   --rtc T     guest clock start, e.g. 2024-02-29T23:59:50 (QEMU -rtc base=T,clock=vm); default host UTC
#   -t SECS     timeout for the whole run (default 60)
#   -k DIR      keep boot floppy, OUT.TXT, RC.TXT, screen.txt, REGS.TXT in DIR
#   --raw       print output bytes as-is (default: CRLF -> LF)
#   --screen    also print the final text screen (80x25) to stderr
#   --live      send the program's stdout/stderr to the DOS AUX device (COM1, raw mode) that QEMU
#               writes to a host file: output survives hangs/crashes (default: file A:\OUT.TXT)
#   --console   send the program's stdout/stderr to the console (CON, cooked as a shell leaves it):
#               what it printed is then on the screen only (-k DIR keeps screen.txt)
#   --break-on  BREAK ON before the program starts (DOS then looks for Ctrl-C at every request)
# env: DISKIF=ahci|virtio|ide (hard-disk attachment, default ahci), BOOT_TIMEOUT (default 20 s),
#      BOOT_RETRIES (default 2): a boot that never reaches RUN.COM is killed and retried.
# exit status: program's exit code; 124 timeout; 125 EXEC failed; 126 harness error / no result
# The data images are modified in place (the program runs against them); the boot floppy is a fresh copy.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BASE=${KRONSET_DOS_CACHE:-${TMPDIR:-/tmp}/kronset-dos}/boot.img
cdir='\'; fdro=""; timeout_s=60; keep=""; raw=0; empty_fdb=0; ro=0; key_at=""; key=""; key_gate=""; live=0; console=0; break_on=0; show_screen=0; rtc=""; cwd=""; fds=(); hds=(); extras=()
die() { echo "run-dos: $*" >&2; exit 126; }
while [[ $# -gt 0 ]]; do
  case $1 in
    -d) [ -f "$2" ] || die "no such image $2"
        if (( $(stat -c %s "$2") <= 2949120 )); then fds+=("$2"); else hds+=("$2"); fi; shift 2 ;;
    --fd) fds+=("$2"); shift 2 ;;
    --hd) hds+=("$2"); shift 2 ;;
    --empty-fdb) empty_fdb=1; shift ;;
    --ro) ro=1; shift ;;
    --key) key_at=$2; key=$3; shift 3 ;;
    --key-gate) key_gate=$2; shift 2 ;;
    --cwd) cwd=$2; shift 2 ;;
    --cd) cdir=$2; shift 2 ;;
    --fdro) fds+=("$2"); fdro=",readonly=on"; shift 2 ;;
    --file) extras+=("$2"); shift 2 ;;
    --rtc) rtc=$2; shift 2 ;;
    -t) timeout_s=$2; shift 2 ;;
    -k) keep=$2; shift 2 ;;
    --raw) raw=1; shift ;;
    --screen) show_screen=1; shift ;;
    --live) live=1; shift ;;
    --console) console=1; shift ;;
    --break-on) break_on=1; shift ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || die "usage: run-dos.sh [options] PROGRAM [ARGS...]"
prog=$1; shift
[ -f "$prog" ] || die "no such program $prog"
[ -f "$BASE" ] || die "missing $BASE (run build-base.sh FREEDOS-BOOT-FLOPPY.img first)"
(( ${#fds[@]} <= 1 )) || die "at most one floppy data image"
(( ${#hds[@]} <= 2 )) || die "at most two hard-disk data images"
tail=""; [ $# -gt 0 ] && tail=" $*"
(( ${#tail} <= 126 )) || die "command tail longer than 126 characters"
name=$(basename "$prog" | tr a-z A-Z)
[[ $name =~ ^[A-Z0-9_~!#$%\&@^\'(){}-]{1,8}\.(COM|EXE)$ ]] || die "program name must be an 8.3 .COM/.EXE name: $name"
if [ -z "$cwd" ]; then
  if (( ${#hds[@]} )); then cwd=C:; elif (( ${#fds[@]} )); then cwd=B:; else cwd=A:; fi
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kronset-dos-run.XXXXXX")
wpid=""
cleanup() { [ -n "$wpid" ] && kill "$wpid" 2>/dev/null; rm -rf "$tmp"; return 0; }
trap cleanup EXIT
boot=$tmp/boot.img
outdev='A:\OUT.TXT'; (( live )) && outdev=AUX; (( console )) && outdev=CON
breakline=""; (( break_on )) && breakline=$'BREAK ON\r\n'
printf 'A:\\BIN\\%s\r\n%s\r\n%s\r\n' "$name" "$tail" "$outdev" > "$tmp/CMDLINE.TXT"
printf '@ECHO OFF\r\nPATH A:\\BIN;A:\\\r\n%s\r\nCD %s\r\n%sA:\\RUN.COM\r\nA:\\QUIT.COM 254\r\n' "$cwd" "$cdir" "$breakline" > "$tmp/AUTOEXEC.BAT"

make_boot() {
  cp "$BASE" "$boot"
  mcopy -i "$boot" "$prog" "::BIN/$name"
  for f in "${extras[@]}"; do mcopy -o -i "$boot" "$f" "::BIN/$(basename "$f" | tr a-z A-Z)"; done
  mcopy -o -i "$boot" "$tmp/CMDLINE.TXT" "$tmp/AUTOEXEC.BAT" ::
}

run_qemu() {   # sets qrc; leaves BOOTHANG / TIMEOUT marker files in $tmp
  rm -f "$tmp"/{BOOTHANG,TIMEOUT,SERIAL.OUT,DEBUGCON,SCREEN.BIN,REGS.TXT,mon.sock}
  : > "$tmp/DEBUGCON"
  local serial=none; (( live )) && serial="file:$tmp/SERIAL.OUT"
  local q=(qemu-system-i386 -M pc -m 16 -display none -nic none -no-reboot -serial "$serial" -parallel none
     -monitor "unix:$tmp/mon.sock,server=on,wait=off"
     -device isa-debug-exit,iobase=0xf4,iosize=0x04
     -debugcon "file:$tmp/DEBUGCON" -global isa-debugcon.iobase=0xe9
     -drive "file=$boot,if=floppy,index=0,format=raw" -boot a)
  local f h i=0 rw=""
  (( ro )) && rw=",readonly=on"
  for f in "${fds[@]}"; do q+=(-drive "file=$f,if=floppy,index=1,format=raw$rw$fdro"); done
  (( empty_fdb )) && q+=(-drive "if=floppy,index=1")
  # Hard disks: the PIIX IDE path intermittently hung inside SeaBIOS (await_ide() DRDY wait loop) when
  # the host was loaded; AHCI and virtio-blk did not in 200+ runs. Both give the same DOS view.
  for h in "${hds[@]}"; do
    case ${DISKIF:-ahci} in
      ide)    q+=(-drive "file=$h,if=ide,index=$i,format=raw$rw") ;;
      virtio) q+=(-drive "file=$h,if=virtio,format=raw$rw") ;;
      ahci)   [ $i -eq 0 ] && q+=(-device ahci,id=ahci)
              q+=(-drive "file=$h,if=none,id=hd$i,format=raw$rw" -device "ide-hd,drive=hd$i,bus=ahci.$i") ;;
      *) die "bad DISKIF" ;;
    esac
    i=$((i+1))
  done
  [ -n "$rtc" ] && q+=(-rtc "base=$rtc,clock=vm")
  "${q[@]}" & local qpid=$!
  # watchdog: no 'S' from RUN.COM on port E9h within BOOT_TIMEOUT -> BOOTHANG; whole run over -t -> TIMEOUT.
  # Either way: save text screen + registers through the monitor, then quit QEMU.
  python3 - "$tmp" "$timeout_s" "${BOOT_TIMEOUT:-20}" "$key_at" "$key" "$key_gate" <<'PY' & wpid=$!
import os, socket, sys, time
tmp, total, boot = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
key_at, key = (float(sys.argv[4]), sys.argv[5]) if sys.argv[4] else (None, None)
gate = sys.argv[6]
t0 = time.time(); marker = "TIMEOUT"; started = None
while time.time() - t0 < total:
    time.sleep(0.1)
    if key and started is None and b"S" in open(os.path.join(tmp, "DEBUGCON"), "rb").read() \
            and (not gate or os.path.exists(gate)):
        started = time.time()
    if key and started is not None and time.time() - started >= key_at:
        k = socket.socket(socket.AF_UNIX); k.connect(os.path.join(tmp, "mon.sock"))
        k.sendall(b"sendkey %s\n" % key.encode()); time.sleep(0.2); k.close(); key = None
    if time.time() - t0 > boot and b"S" not in open(os.path.join(tmp, "DEBUGCON"), "rb").read():
        marker = "BOOTHANG"; break
open(os.path.join(tmp, marker), "w").close()
s = socket.socket(socket.AF_UNIX); s.connect(os.path.join(tmp, "mon.sock"))
s.sendall(b'pmemsave 0xb8000 4000 "%s"\n' % os.path.join(tmp, "SCREEN.BIN").encode())
s.sendall(b"info registers\n"); time.sleep(0.5); s.settimeout(0.5); buf = b""
try:
    while True:
        d = s.recv(65536)
        if not d: break
        buf += d
except Exception: pass
open(os.path.join(tmp, "REGS.TXT"), "wb").write(buf)
s.sendall(b"quit\n"); time.sleep(0.5)
PY
  set +e; wait $qpid; qrc=$?; set -e
  kill $wpid 2>/dev/null || true; wait $wpid 2>/dev/null || true; wpid=""
}

attempt=0
while :; do
  make_boot
  run_qemu
  [ -e "$tmp/BOOTHANG" ] && (( attempt < ${BOOT_RETRIES:-2} )) || break
  attempt=$((attempt+1))
  echo "run-dos: boot did not reach RUN.COM within ${BOOT_TIMEOUT:-20}s; retry $attempt" >&2
  [ -n "$keep" ] && { mkdir -p "$keep"; cp "$tmp/REGS.TXT" "$keep/REGS.boothang$attempt.TXT" 2>/dev/null || true; }
done

status=126
if [ -e "$tmp/TIMEOUT" ] || [ -e "$tmp/BOOTHANG" ]; then
  echo "run-dos: timeout ($( [ -e "$tmp/BOOTHANG" ] && echo "boot hang" || echo "after ${timeout_s}s"), progress '$(cat "$tmp/DEBUGCON")', qemu status $qrc)" >&2
  status=124
else
  mcopy -n -i "$boot" ::SCREEN.BIN "$tmp/SCREEN.BIN" 2>/dev/null || true
fi
if (( live )); then cp "$tmp/SERIAL.OUT" "$tmp/OUT.TXT" 2>/dev/null || true
else mcopy -n -i "$boot" ::OUT.TXT "$tmp/OUT.TXT" 2>/dev/null || true; fi
if [ -f "$tmp/OUT.TXT" ]; then
  if (( raw )); then cat "$tmp/OUT.TXT"; else sed 's/\r$//' "$tmp/OUT.TXT"; fi
fi
if [ $status -ne 124 ]; then
  rc=$(mtype -i "$boot" ::RC.TXT 2>/dev/null | tr -d '\r') || rc=""
  case $rc in
    "EXIT "*) status=$(echo "$rc" | awk '{print $2}')
              echo "run-dos: exit code $status (termination type $(echo "$rc" | awk '{print $4}'), qemu status $qrc)" >&2 ;;
    EXECFAIL*) echo "run-dos: EXEC failed, DOS error ${rc#EXECFAIL }" >&2; status=125 ;;
    *) echo "run-dos: no result (RC.TXT='$rc', qemu status $qrc)" >&2; status=126 ;;
  esac
fi
if [ -s "$tmp/SCREEN.BIN" ]; then
  python3 -c '
import sys
b = open(sys.argv[1], "rb").read()[:4000:2]
lines = [b[i:i+80].decode("cp437").rstrip() for i in range(0, len(b), 80)]
while lines and not lines[-1]: lines.pop()
open(sys.argv[2], "w").write("\n".join(lines) + "\n")' "$tmp/SCREEN.BIN" "$tmp/screen.txt"
  if (( show_screen )); then echo "----- screen -----" >&2; cat "$tmp/screen.txt" >&2; echo "------------------" >&2; fi
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"; cp "$boot" "$keep"/
  for f in OUT.TXT RC.TXT CMDLINE.TXT AUTOEXEC.BAT screen.txt REGS.TXT DEBUGCON; do
    [ -f "$tmp/$f" ] && cp "$tmp/$f" "$keep"/; done
  mcopy -n -i "$boot" ::RC.TXT "$keep/RC.TXT" 2>/dev/null || true
fi
exit "$status"

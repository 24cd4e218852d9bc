"""The jobs whose rows are shared among threads, at 1 and at N threads, in
one sitting: each case as whole processes writing a new file, beside the I/O
floor (reading the input and writing the output's bytes through a 1 MiB
buffer) and, for rescales, OpenCV or Pillow timed in-process with one
thread, and OpenCV at its default threads. Median of RUNS runs; peak RSS is
the most of any thread count.

    threads_bench.py --quendral PATH --run PATH --out DIR [--runs N] [--threads 1,2] CASE...

CASE is NAME=scale:INPUT:MODE:VALUE or NAME=convert:INPUT:DEPTH."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scale_bench import PEER_PYTHON, PEER_SCRIPT, job_arguments, median_of, peers  # noqa: E402


def main():
    args = job_arguments(__doc__.splitlines()[0], ("--threads", {"default": "1,2"}))
    counts = [int(n) for n in args.threads.split(",")]
    tools = peers()
    out = lambda kind: os.path.join(args.out, f"out-{kind}.bmp")
    print(f"median of {args.runs} runs; load average {os.getloadavg()[0]:.2f}; "
          f"{os.cpu_count()} processors; peers: {', '.join(tools) or 'none installed'}\n")
    heads = " | ".join(f"-j {n} | x floor" for n in counts)
    print(f"| job | {heads} | peak RSS | I/O floor | peer, 1 thread | x peer at -j {counts[-1]} "
          f"| OpenCV, default threads | x it at -j {counts[-1]} |")
    print("|---|" + "---|---|" * len(counts) + "---|---|---|---|---|---|")
    for case in args.cases:
        name, job = case.split("=", 1)
        kind, source, *rest = job.split(":")
        times, peak = [], 0.0
        for n in counts:
            command = [args.quendral, kind, "-j", str(n), source, out("stream")] + rest
            seconds, rss = median_of(args.runs, command, out("stream"))
            times.append(seconds)
            peak = max(peak, rss)
        size = os.path.getsize(out("stream"))
        with open(out("stream"), "rb") as f:
            head = f.read(26)
        width, height = int.from_bytes(head[18:22], "little"), int.from_bytes(head[22:26], "little")
        floor = median_of(args.runs, [args.run, "floor", source, out("floor"), str(size)], out("floor"))[0]
        peer = ratio = wide = wideRatio = "-"
        if kind == "scale" and "opencv" in tools:
            seconds = median_of(args.runs, [PEER_PYTHON, PEER_SCRIPT, "opencv-default", source,
                                            out("opencv"), str(width), str(height)], out("opencv"),
                                inner=True)[0]
            wide = f"{seconds * 1000:.0f} ms"
            wideRatio = f"{times[-1] / seconds:.2f}"
        if kind == "scale" and tools:
            best = min((median_of(args.runs, [PEER_PYTHON, PEER_SCRIPT, tool, source, out(tool),
                                              str(width), str(height)], out(tool), inner=True)[0], tool)
                       for tool in tools)
            peer = f"{best[1]} {best[0] * 1000:.0f} ms"
            ratio = f"{times[-1] / best[0]:.2f}"
        cells = " | ".join(f"{t * 1000:.0f} ms | {t / floor:.2f}" for t in times)
        print(f"| {name} ({width}x{height}) | {cells} | {peak:.1f} MB | {floor * 1000:.0f} ms | {peer} | {ratio} "
              f"| {wide} | {wideRatio} |", flush=True)
    for kind in ["stream", "floor"] + tools:
        if os.path.exists(out(kind)):
            os.unlink(out(kind))
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The panel jobs against the tools people use for them, in one sitting:
a 6000 x 4000 24-bit photo fitted to an 800 x 480 panel (cover), taken to a
7-colour palette with Floyd-Steinberg diffusion, at 24 and at 4 bits; and the
whole photo diffused to the standard 8-bit table. Each tool writes a new file;
the floor is reading the input and writing the output's bytes through a
small buffer. Median of RUNS runs, peak RSS of the whole process (Pillow's
includes the interpreter; its time is taken in-process, start-up left out).

    panel_bench.py QUENDRAL SCALE_RUN PHOTO PALETTE_TXT [RUNS]
"""
import os
import statistics
import subprocess
import sys
import time

PILLOW = r'''
import sys, time
from PIL import Image, ImageOps
Image.MAX_IMAGE_PIXELS = None
src, dst, mode, pal = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
colours = []
for line in open(pal):
    line = line.strip()
    if len(line) >= 7 and line[0] == "#" and all(c in "0123456789abcdefABCDEF" for c in line[1:7]):
        colours += [int(line[1:3], 16), int(line[3:5], 16), int(line[5:7], 16)]
start = time.perf_counter()
with Image.open(src) as image:
    picture = image.convert("RGB")
if mode == "panel":
    picture = ImageOps.fit(picture, (800, 480), Image.BILINEAR)
    palette = Image.new("P", (1, 1))
    palette.putpalette(colours + colours[:3] * (256 - len(colours) // 3))
    picture = picture.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).convert("RGB")
else:
    palette = Image.new("P", (1, 1))
    palette.putpalette([c for k in range(256) for c in ((k >> 5) * 36, ((k >> 2) & 7) * 36, (k & 3) * 85)])
    picture = picture.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
picture.save(dst, format="BMP")
print(f"{time.perf_counter() - start:.6f}")
'''


def timed(command, env=None, inprocess=False):
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, env=env)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"failed: {' '.join(command)}\n{done.stderr.decode()}")
    rss = int(done.stderr.decode().split()[-1])
    return (float(done.stdout.decode().split()[-1]) if inprocess else wall), rss


def main():
    quendral, scale_run, photo, palette = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    out = "/tmp/panel-bench-out.bmp"
    png = "/tmp/panel-bench-palette.ppm"
    with open(png, "wb") as f:  # the palette as a picture, for ImageMagick's -remap
        colours = [l.split()[0] for l in open(palette) if l.startswith("#") and len(l.split()[0]) == 7]
        f.write(b"P6 %d 1 255\n" % len(colours))
        for c in colours:
            f.write(bytes(int(c[k:k + 2], 16) for k in (1, 3, 5)))
    one = dict(os.environ, MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")
    jobs = {
        "panel 24": [("quendral", [quendral, "convert", "--size", "800x480", "--fit", "cover", "--palette",
                                   palette, "--dither", "fs", photo, out, "24"], None, False),
                     ("Pillow", ["/usr/bin/python3", "-c", PILLOW, photo, out, "panel", palette], None, True),
                     ("ImageMagick", ["/usr/bin/convert", photo, "-resize", "800x480^", "-gravity", "center",
                                      "-extent", "800x480", "-dither", "FloydSteinberg", "-remap", png,
                                      "-type", "TrueColor", "BMP3:" + out], one, False)],
        "panel 4": [("quendral", [quendral, "convert", "--size", "800x480", "--fit", "cover", "--palette",
                                  palette, "--dither", "fs", photo, out, "4"], None, False),
                    ("ImageMagick", ["/usr/bin/convert", photo, "-resize", "800x480^", "-gravity", "center",
                                     "-extent", "800x480", "-dither", "FloydSteinberg", "-remap", png,
                                     "-colors", "16", "BMP3:" + out], one, False)],
        "photo to 8 bits, fs": [("quendral", [quendral, "convert", "--dither", "fs", photo, out, "8"], None, False),
                                ("Pillow", ["/usr/bin/python3", "-c", PILLOW, photo, out, "whole", palette], None, True),
                                ("ImageMagick", ["/usr/bin/convert", photo, "-dither", "FloydSteinberg", "-colors",
                                                 "256", "BMP3:" + out], one, False)],
    }
    print("| job | tool | median ms | peak RSS MB | x floor |")
    print("|---|---|---|---|---|")
    for name, tools in jobs.items():
        results = {}
        for tool, command, env, inprocess in tools:
            times, rss = [], 0
            for _ in range(runs):
                if os.path.exists(out):
                    os.remove(out)
                t, m = timed(command, env, inprocess)
                times.append(t)
                rss = max(rss, m)
            results[tool] = (statistics.median(times), rss, os.path.getsize(out))
        floors = [timed([scale_run, "floor", photo, out, str(results["quendral"][2])])[0] for _ in range(runs)]
        floor = statistics.median(floors)
        print(f"| {name} | floor | {floor * 1000:.0f} | | 1.0 |")
        for tool, (t, rss, _) in results.items():
            print(f"| {name} | {tool} | {t * 1000:.0f} | {rss / 1024:.1f} | {t / floor:.1f} |", flush=True)


if __name__ == "__main__":
    main()

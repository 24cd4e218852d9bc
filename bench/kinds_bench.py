"""convert IN OUT 24 for each kind that only convert and scale read, against
the same job on its plain bottom-up twin (the same picture), in one sitting.
The kinds are made here from a 24-bit photo: top-down 24-bit rows, 32-bit
bit fields (8-8-8 after a 40-byte header, 8-8-8-8 in a 124-byte one),
RLE8 and RLE4 (runs where the rows repeat, literals elsewhere), an OS/2
1.x header and 2-bit pixels. Median of RUNS runs, peak RSS of the process.

    kinds_bench.py QUENDRAL PHOTO_24BIT WORKDIR [RUNS]
"""
import hashlib
import os
import re
import statistics
import struct
import subprocess
import sys
import time


def run(argv, rss_file):
    """Wall seconds and peak RSS in MB, the process started by GNU time:
    one forked from this interpreter would count its memory as its own."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv, capture_output=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"failed: {' '.join(argv)}: {done.stderr.decode().strip()}")
    with open(rss_file) as f:
        return elapsed, int(f.read().split()[-1]) / 1024


def split(data):
    """Width, height, bits, bfOffBits and the rows of a plain bottom-up file."""
    off, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    stride = (width * bits + 31) // 32 * 4
    return width, height, bits, off, [data[off + r * stride: off + (r + 1) * stride] for r in range(height)]


def header(width, height, bits, compression, before, size, bi_size=40):
    return (b"BM" + struct.pack("<IHHI", before + size, 0, 0, before) +
            struct.pack("<IiiHHIIiiII", bi_size, width, height, 1, bits, compression, size,
                        2835, 2835, 0, 0))


def rle(rows, width, bits):
    """Runs of 4 or more equal bytes, literals of up to 254 bytes between."""
    out = bytearray()
    per_byte = 8 // bits
    for row in rows:
        row = row[:(width * bits + 7) // 8]
        at = 0
        def literal(chunk):
            for k in range(0, len(chunk), 126):
                piece = chunk[k:k + 126]
                pixels = len(piece) * per_byte
                if pixels < 3:
                    for b in piece:
                        out.extend((per_byte, b))
                    continue
                out.extend((0, pixels))
                out.extend(piece)
                if len(piece) % 2:
                    out.append(0)
        for m in re.finditer(rb"(.)\1{3,}", row, re.S):
            literal(row[at:m.start()])
            for k in range(m.start(), m.end(), 127 // per_byte * 1):
                n = min(m.end() - k, 127 // per_byte * 1)
                out.extend((n * per_byte, row[k]))
            at = m.end()
        literal(row[at:])
        out.extend((0, 0))
    out.extend((0, 1))
    return bytes(out)


def make(quendral, photo, work):
    data = open(photo, "rb").read()
    width, height, bits, off, rows = split(data)
    assert bits == 24
    pairs = {}
    pairs["top-down 24"] = (header(width, -height, 24, 0, 54, len(data) - off) +
                            b"".join(reversed(rows)), photo)
    core = (b"BM" + struct.pack("<IHHI", 26 + len(data) - off, 0, 0, 26) +
            struct.pack("<IHHHH", 12, width, height, 1, 24))
    # An OS/2 1.x header has no resolution: the twin has the library's 3780.
    twin = bytearray(data)
    twin[38:46] = struct.pack("<ii", 3780, 3780)
    pairs["OS/2 1.x 24"] = (core + data[off:], bytes(twin))
    plain32 = os.path.join(work, "plain32.bmp")
    subprocess.run([quendral, "convert", photo, plain32, "32"], check=True)
    d32 = open(plain32, "rb").read()
    size = len(d32) - 54
    pairs["bit fields 8-8-8"] = (header(width, height, 32, 3, 66, size) +
                                 struct.pack("<III", 0xFF0000, 0xFF00, 0xFF) + d32[54:], plain32)
    v5 = header(width, height, 32, 3, 138, size, 124)
    v5 += struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + bytes(124 - 56)
    pairs["bit fields 8-8-8-8"] = (v5 + d32[54:], plain32)
    for depth in (8, 4):
        twin = os.path.join(work, f"plain{depth}.bmp")
        subprocess.run([quendral, "convert", photo, twin, str(depth)], check=True)
        t = open(twin, "rb").read()
        w, h, b, toff, trows = split(t)
        table = t[54:toff]
        body = rle(trows, w, b)
        pairs[f"RLE{depth}"] = (header(w, h, b, 1 if depth == 8 else 2, 54 + len(table), len(body)) +
                                table + body, twin)
    # 2-bit pixels from the photo's bytes, and their 4-bit twin.
    expand = [bytes((((v >> 6) & 3) << 4 | ((v >> 4) & 3), ((v >> 2) & 3) << 4 | (v & 3))) for v in range(256)]
    stride2, stride4 = (width * 2 + 31) // 32 * 4, (width * 4 + 31) // 32 * 4
    two = [data[off + r * stride2: off + (r + 1) * stride2] for r in range(height)]
    four = [b"".join(expand[v] for v in row)[:stride4].ljust(stride4, b"\0") for row in two]
    table = bytes(bytearray([0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0]))
    pairs["2-bit"] = (header(width, height, 2, 0, 70, stride2 * height) + table + b"".join(two),
                      header(width, height, 4, 0, 70, stride4 * height) + table + b"".join(four))
    files = {}
    for name, (kind, twin) in pairs.items():
        stem = re.sub(r"[^A-Za-z0-9]+", "-", name)
        kind_path = os.path.join(work, f"kind-{stem}.bmp")
        open(kind_path, "wb").write(kind)
        if isinstance(twin, bytes):
            twin_path = os.path.join(work, f"twin-{stem}.bmp")
            open(twin_path, "wb").write(twin)
            twin = twin_path
        files[name] = (kind_path, twin)
    return files


def main():
    quendral, photo, work = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    os.makedirs(work, exist_ok=True)
    files = make(quendral, photo, work)
    out = os.path.join(work, "out.bmp")
    print(f"| kind | kind ms | MB | twin ms | MB | kind / twin | same bytes |")
    print("|---|---|---|---|---|---|---|")
    for name, (kind, twin) in files.items():
        results = {}
        for which, path in (("kind", kind), ("twin", twin)):
            samples = []
            for _ in range(runs):
                if os.path.exists(out):
                    os.remove(out)
                samples.append(run([quendral, "convert", path, out, "24"], out + ".rss"))
            digest = hashlib.sha256()
            with open(out, "rb") as written:
                for block in iter(lambda: written.read(1 << 20), b""):
                    digest.update(block)
            results[which] = (statistics.median(s[0] for s in samples) * 1000, max(s[1] for s in samples),
                              digest.digest())
        k, t = results["kind"], results["twin"]
        print(f"| {name} | {k[0]:.0f} | {k[1]:.1f} | {t[0]:.0f} | {t[1]:.1f} | {k[0] / t[0]:.2f} | "
              f"{'yes' if k[2] == t[2] else 'NO'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())

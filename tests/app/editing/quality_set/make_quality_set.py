#!/usr/bin/python3
"""Makes the labelled photos the quality check is tuned and tested on.

Sources: the natural photos Debian's python3-skimage ships (scikit-image
sample data, BSD-3-Clause; see /usr/share/doc/python3-skimage/copyright).
Each is made 320 pixels on its long side, then kept sharp, blurred
(Gaussian or motion), under-exposed or over-exposed in linear light; a few
almost uniform frames (covered lens, a wall) are drawn here. Every photo
gets a little sensor-like noise and is stored as JPEG at quality 90.

The label is the first word of each file name: sharp, blurred, dark,
bright or uniform. Run again to make the same files (fixed seed):

    tests/app/editing/quality_set/make_quality_set.py
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


DEBIAN_PYTHON = "/usr/bin/python3"


def ensure_skimage():
    try:
        import skimage  # noqa: F401
        return
    except ImportError:
        pass
    # Debian's package serves Debian's interpreter only.
    if not os.path.exists("/usr/lib/python3/dist-packages/skimage"):
        apt = ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "python3-skimage"]
        if os.geteuid() != 0:
            apt.insert(0, "sudo")
        subprocess.run(apt, check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if os.path.realpath(sys.executable) == os.path.realpath(DEBIAN_PYTHON):
        sys.exit("python3-skimage is installed but cannot be imported")
    os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])


ensure_skimage()

import numpy as np  # noqa: E402
import skimage.data  # noqa: E402
import skimage.io  # noqa: E402
import skimage.transform  # noqa: E402
from scipy import ndimage  # noqa: E402

LONG_SIDE = 320
JPEG_QUALITY = 90
NOISE = 1.0 / 255
# Sharp natural photos. rocket is a dusk photo: brightened it is a fair
# exposure, so it has no over-exposed version.
SOURCES = ["astronaut", "camera", "chelsea", "coffee", "coins", "rocket", "motorcycle_left", "ihc",
           "moon", "page", "grass", "gravel", "brick"]
NO_BRIGHT = {"rocket"}
# Blurs at 320 pixels: sigma 1.5 is about 19 pixels on a 12-megapixel photo,
# a 7-pixel streak about 90.
GAUSS_SIGMAS = [1.5, 2.5]
MOTION_LENGTHS = [7, 11]
UNDER_STOPS = -3.0
OVER_STOPS = 2.5

rng = np.random.default_rng(20270102)


def load(name):
    path = os.path.join(skimage.data.data_dir, name + (".jpg" if name == "rocket" else ".png"))
    a = skimage.io.imread(path)
    if a.ndim == 2:
        a = np.stack([a] * 3, -1)
    a = a[..., :3].astype(np.float64) / 255
    h, w = a.shape[:2]
    s = LONG_SIDE / max(h, w)
    return skimage.transform.resize(a, (round(h * s), round(w * s)), anti_aliasing=True)


def linear(s):
    return np.where(s <= 0.04045, s / 12.92, ((s + 0.055) / 1.055) ** 2.4)


def encoded(v):
    v = np.clip(v, 0, 1)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)


def per_channel(a, f):
    return np.stack([f(a[..., c]) for c in range(3)], -1)


def gaussian(a, sigma):
    return per_channel(a, lambda c: ndimage.gaussian_filter(c, sigma, mode="reflect"))


def motion(a, length, angle):
    k = np.zeros((length, length))
    c = (length - 1) / 2
    for t in np.linspace(-c, c, 4 * length):
        k[int(round(c + t * np.sin(angle))), int(round(c + t * np.cos(angle)))] = 1
    k /= k.sum()
    return per_channel(a, lambda ch: ndimage.convolve(ch, k, mode="reflect"))


def exposed(a, stops):
    return encoded(linear(a) * 2.0 ** stops)


def save(name, a):
    a = np.clip(a + rng.normal(0, NOISE, a.shape), 0, 1)
    skimage.io.imsave(os.path.join(HERE, name + ".jpg"), np.round(a * 255).astype(np.uint8),
                      quality=JPEG_QUALITY, check_contrast=False)


def uniform_frames():
    h, w = 240, 320
    y, x = np.mgrid[0:h, 0:w]
    r = np.hypot((x - w / 2) / (w / 2), (y - h / 2) / (h / 2))
    ones = np.ones((h, w, 1))
    # A covered lens: black but for the sensor's noise.
    yield "uniform-covered-lens", ones * [0.02, 0.02, 0.025] + rng.normal(0, 2 / 255, (h, w, 3))
    # A grey wall with the lens's fall-off towards the corners.
    yield "uniform-wall", ones * [0.55, 0.54, 0.5] * (1 - 0.06 * r[..., None] ** 2)
    # A finger over the lens: skin, lit from one side.
    yield "uniform-finger", ones * [0.62, 0.42, 0.36] * (0.97 + 0.03 * x[..., None] / w)
    # A white sheet filling the frame.
    yield "uniform-sheet", ones * [0.99, 0.99, 0.98]
    # A lens cap in dim light.
    yield "uniform-cap", ones * [0.12, 0.12, 0.13]


def main():
    for f in os.listdir(HERE):
        if f.endswith(".jpg"):
            os.remove(os.path.join(HERE, f))
    for i, name in enumerate(SOURCES):
        a = load(name)
        save(f"sharp-{name}", a)
        sigma = GAUSS_SIGMAS[i % len(GAUSS_SIGMAS)]
        save(f"blurred-{name}-gaussian", gaussian(a, sigma))
        length = MOTION_LENGTHS[i % len(MOTION_LENGTHS)]
        save(f"blurred-{name}-motion", motion(a, length, rng.uniform(0, np.pi)))
        save(f"dark-{name}", exposed(a, UNDER_STOPS))
        if name not in NO_BRIGHT:
            save(f"bright-{name}", exposed(a, OVER_STOPS))
    for name, a in uniform_frames():
        save(name, a)


if __name__ == "__main__":
    main()

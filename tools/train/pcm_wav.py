"""16 kHz 16-bit mono WAV files as the accuracy scripts read and write them."""
import array
import sys
import wave

RATE = 16000


def read(path, who):
    """The samples of a 16 kHz 16-bit mono WAV file; exits naming `who` for any other."""
    with wave.open(path, "rb") as w:
        if w.getframerate() != RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit(f"{who}: {path}: need 16 kHz 16-bit mono")
        samples = array.array("h")
        samples.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def from_raw(raw):
    """The samples of sox's raw 16-bit signed output."""
    samples = array.array("h")
    samples.frombytes(raw)
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def write(path, samples):
    out = array.array("h", samples)
    if sys.byteorder == "big":
        out.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(out.tobytes())

#!/usr/bin/env python3
"""Synthesises the installation's sounds into the ready-made working
directory venue/: the key click "click.wav" and the sound board's folder
"sounds/" (the siren for the end of the clock, a horn, a buzzer and a
referee's whistle).

Plain Python, no samples from anywhere: every sound is computed from sine
waves and a fixed pseudo-random noise, so a run gives the same files byte
for byte. 16-bit mono WAV at 22050 Hz keeps them small; the player converts
on loading. Run again after changing a sound; the outputs are committed.

    tools/make_sounds.py [venue folder]     (default: venue/ of the project)
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
PEAK = 0.85  # of full scale: loud, with a little headroom


def times(seconds):
    return [i / RATE for i in range(int(seconds * RATE))]


def envelope(t, length, attack, release):
    """Linear rise over attack seconds and fall over the last release seconds."""
    rise = min(1.0, t / attack) if attack > 0 else 1.0
    fall = min(1.0, (length - t) / release) if release > 0 else 1.0
    return max(0.0, min(rise, fall))


def oscillator(frequency_at, length):
    """Phases of a tone whose frequency follows frequency_at(t), without jumps."""
    phase, phases = 0.0, []
    for t in times(length):
        phases.append(phase)
        phase += 2 * math.pi * frequency_at(t) / RATE
    return phases


def harmonics(phase, frequency, amplitude_of, limit=9000.0):
    """Sum of harmonics n (amplitude_of(n), 0 to skip) below the limit frequency."""
    total, n = 0.0, 1
    while n * frequency < limit:
        a = amplitude_of(n)
        if a:
            total += a * math.sin(n * phase)
        n += 1
    return total


class Noise:
    """A fixed pseudo-random sequence in [-1, 1): the same on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (1103515245 * self.state + 12345) % 2 ** 31
        return self.state / 2 ** 30 - 1.0


def siren():
    """A wailing siren: the pitch climbs and falls twice between 700 and 1250 Hz."""
    length = 3.0

    def pitch(t):
        return 700 + 550 * (0.5 - 0.5 * math.cos(2 * math.pi * t / 1.5))

    out = []
    for t, p in zip(times(length), oscillator(pitch, length)):
        tone = math.sin(p) + 0.35 * math.sin(3 * p) + 0.18 * math.sin(5 * p)
        out.append(tone * envelope(t, length, 0.08, 0.3))
    return out


def horn():
    """A two-note air horn: bright sawtooth tones a major third apart that
    bend up into pitch, slightly overdriven."""
    length = 1.6
    notes = []
    for base in (330.0, 415.3):
        def pitch(t, base=base):
            return base * (1 - 0.06 * math.exp(-t / 0.05))
        notes.append((base, oscillator(pitch, length)))
    out = []
    for i, t in enumerate(times(length)):
        tone = sum(harmonics(phases[i], base, lambda n: 1.0 / n, limit=6000.0) for base, phases in notes)
        out.append(math.tanh(0.9 * tone) * envelope(t, length, 0.03, 0.25))
    return out


def buzzer():
    """A game buzzer: two low square waves beating against each other, clipped hard."""
    length = 1.2
    voices = [(f, oscillator(lambda t, f=f: f, length)) for f in (140.0, 147.0)]
    out = []
    for i, t in enumerate(times(length)):
        tone = sum(harmonics(phases[i], f, lambda n: 1.0 / n if n % 2 else 0.0) for f, phases in voices)
        out.append(math.tanh(2.5 * tone) * envelope(t, length, 0.01, 0.05))
    return out


def whistle():
    """A referee's pea whistle: a high tone warbling quickly in pitch and
    loudness, with some breath in it."""
    length = 1.0
    trill = 38.0

    def pitch(t):
        return 2850 + 150 * math.sin(2 * math.pi * trill * t)

    noise, breath, out = Noise(7), 0.0, []
    for t, p in zip(times(length), oscillator(pitch, length)):
        breath = 0.7 * breath + 0.3 * noise.next()  # softened: more hiss than crackle
        loudness = 0.75 + 0.25 * math.sin(2 * math.pi * trill * t + 0.5)
        tone = loudness * math.sin(p) + 0.12 * breath
        out.append(tone * envelope(t, length, 0.02, 0.08))
    return out


def click():
    """A short, crisp tick for every key press."""
    length = 0.02
    noise, out = Noise(11), []
    for t in times(length):
        decay = math.exp(-t / 0.0015)
        out.append(decay * (0.7 * math.sin(2 * math.pi * 1800 * t) + 0.5 * noise.next()))
    return out


def write(path, samples):
    top = max(abs(s) for s in samples) or 1.0
    scale = PEAK * 32767 / top
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", round(s * scale)) for s in samples))
    print(f"wrote {path} ({path.stat().st_size} bytes)")


SOUNDS = {
    "click.wav": click,
    "sounds/siren.wav": siren,
    "sounds/horn.wav": horn,
    "sounds/buzzer.wav": buzzer,
    "sounds/whistle.wav": whistle,
}

if __name__ == "__main__":
    venue = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "venue"
    for name, make in SOUNDS.items():
        write(venue / name, make())

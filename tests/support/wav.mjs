// Sound files for the tests that record and transcribe.

/** A 16-bit WAV of a sine: `seconds` long at `rate` in `channels`. */
export function toneWav(hz, { rate = 48000, channels = 2, seconds = 10, amplitude = 0.4 } = {}) {
  const frames = rate * seconds;
  const b = Buffer.alloc(44 + frames * channels * 2);
  b.write('RIFF', 0);
  b.writeUInt32LE(b.length - 8, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(channels, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * channels * 2, 28);
  b.writeUInt16LE(channels * 2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(frames * channels * 2, 40);
  for (let f = 0; f < frames; f++) {
    const v = Math.round(amplitude * 32767 * Math.sin((2 * Math.PI * hz * f) / rate));
    for (let c = 0; c < channels; c++) b.writeInt16LE(v, 44 + (f * channels + c) * 2);
  }
  return b;
}

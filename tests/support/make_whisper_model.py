#!/usr/bin/env python3
"""Writes a speech model in whisper.cpp's file format for the engine tests.

No real model can be fetched on the test machines, yet the tests must run the real
whisper-cli: its loader, progress lines, JSON output and failure exits. The model has the
loader's real hyper-parameters but a width of 32 and one layer. Every ordinary token spells
the same text (--token); token 220 stays " ", as the decoder needs.

By default the decoder is wired rather than random: its blocks add nothing and the token
embedding (which is also the output projection) makes each token predict the next of a
fixed chain, so every 30 s window decodes at once, without fallbacks, to
<|0.00|> A B <|29.00|> <end>: one segment whose text is the token twice, timed past the end
of a short clip. --babble keeps random weights everywhere: the decoder then wanders through
temperature fallbacks for a long time, which is what a cancel needs.

Usage: make_whisper_model.py OUT [--token TEXT] [--token-hex HEX] [--babble] [--seed N] [--truncate BYTES]
"""
import argparse
import random
import struct
import sys

N_VOCAB = 51865  # multilingual
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
N_MELS = 80
N_FFT = 201
STATE = 32
HEADS = 1
LAYERS = 1
F32, F16 = 0, 1
TEXT_TOKENS = 50257  # what the vocabulary lists; the loader names the special tokens above it


# Special tokens of a multilingual vocabulary of this size (99 languages).
EOT = 50257
TRANSCRIBE = 50359
TS_BEGIN = 50364
WORD_A, WORD_B = 400, 401


def chain_embedding(rng):
    """Token embedding in which each token of the chain predicts the next one.

    A token's row is m * (own direction + next token's direction), directions zero-mean and
    orthogonal; the growing magnitudes m make the next token outscore the token itself."""
    chain = [TRANSCRIBE, TS_BEGIN, WORD_A, WORD_B, TS_BEGIN + 1450, EOT]
    rows = {}
    for k, token in enumerate(chain):
        row = [0.0] * STATE
        for d, scale in ((k, 1.0), (k + 1, 1.0 if k + 1 < len(chain) else 0.0)):
            if scale:
                row[2 * d] += scale
                row[2 * d + 1] -= scale
        rows[token] = [v * 4.0**k for v in row]
    values = []
    for token in range(N_VOCAB):
        values.extend(rows.get(token) or [rng.uniform(-0.02, 0.02) for _ in range(STATE)])
    return values


def tensor(out, rng, name, shape, kind, fill=None, values=None):
    """One tensor record: dims, name length, type, dims (ggml order), name, data."""
    count = 1
    for d in shape:
        count *= d
    encoded = name.encode()
    out.write(struct.pack("<iii", len(shape), len(encoded), kind))
    out.write(struct.pack("<%di" % len(shape), *shape))
    out.write(encoded)
    if values is not None:
        pass
    elif fill is not None:
        values = [fill] * count
    else:
        values = [rng.uniform(-0.5, 0.5) for _ in range(count)]
    out.write(struct.pack("<%d%s" % (count, "e" if kind == F16 else "f"), *values))


def write_model(path, token, seed, babble):
    rng = random.Random(seed)
    with open(path, "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, STATE, HEADS, LAYERS, N_TEXT_CTX, STATE, HEADS, LAYERS,
                              N_MELS, 1))
        out.write(struct.pack("<ii", N_MELS, N_FFT))
        out.write(struct.pack("<%df" % (N_MELS * N_FFT), *[rng.uniform(0.0, 0.02) for _ in range(N_MELS * N_FFT)]))
        out.write(struct.pack("<i", TEXT_TOKENS))
        for i in range(TEXT_TOKENS):
            word = b" " if i == 220 else token
            out.write(struct.pack("<I", len(word)))
            out.write(word)

        s = STATE

        def norm(prefix):
            tensor(out, rng, prefix + ".weight", [s], F32, 1.0)
            tensor(out, rng, prefix + ".bias", [s], F32, 0.0)

        def attention(prefix, silent=False):
            zero = 0.0 if silent else None
            tensor(out, rng, prefix + ".query.weight", [s, s], F16)
            tensor(out, rng, prefix + ".query.bias", [s], F32)
            tensor(out, rng, prefix + ".key.weight", [s, s], F16)
            tensor(out, rng, prefix + ".value.weight", [s, s], F16)
            tensor(out, rng, prefix + ".value.bias", [s], F32)
            tensor(out, rng, prefix + ".out.weight", [s, s], F16, zero)
            tensor(out, rng, prefix + ".out.bias", [s], F32, zero)

        def mlp(prefix, silent=False):
            zero = 0.0 if silent else None
            norm(prefix + ".mlp_ln")
            tensor(out, rng, prefix + ".mlp.0.weight", [s, 4 * s], F16)
            tensor(out, rng, prefix + ".mlp.0.bias", [4 * s], F32)
            tensor(out, rng, prefix + ".mlp.2.weight", [4 * s, s], F16, zero)
            tensor(out, rng, prefix + ".mlp.2.bias", [s], F32, zero)

        tensor(out, rng, "encoder.positional_embedding", [s, N_AUDIO_CTX], F32)
        tensor(out, rng, "encoder.conv1.weight", [3, N_MELS, s], F16)
        tensor(out, rng, "encoder.conv1.bias", [1, s], F32)
        tensor(out, rng, "encoder.conv2.weight", [3, s, s], F16)
        tensor(out, rng, "encoder.conv2.bias", [1, s], F32)
        norm("encoder.ln_post")
        for layer in range(LAYERS):
            p = "encoder.blocks.%d" % layer
            mlp(p)
            norm(p + ".attn_ln")
            attention(p + ".attn")

        wired = not babble
        tensor(out, rng, "decoder.positional_embedding", [s, N_TEXT_CTX], F32, 0.0 if wired else None)
        tensor(out, rng, "decoder.token_embedding.weight", [s, N_VOCAB], F16,
               values=chain_embedding(rng) if wired else None)
        norm("decoder.ln")
        for layer in range(LAYERS):
            p = "decoder.blocks.%d" % layer
            mlp(p, wired)
            norm(p + ".attn_ln")
            attention(p + ".attn", wired)
            norm(p + ".cross_attn_ln")
            attention(p + ".cross_attn", wired)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--token", default="la", help="text every ordinary token spells")
    parser.add_argument("--token-hex", help="the token's bytes in hex (for bytes that are not text)")
    parser.add_argument("--babble", action="store_true", help="random decoder: slow, unpredictable text")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--truncate", type=int, help="keep only the first BYTES bytes")
    args = parser.parse_args()
    token = bytes.fromhex(args.token_hex) if args.token_hex else args.token.encode()
    write_model(args.out, token, args.seed, args.babble)
    if args.truncate is not None:
        with open(args.out, "r+b") as f:
            f.truncate(args.truncate)
    return 0


if __name__ == "__main__":
    sys.exit(main())

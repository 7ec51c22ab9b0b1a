// A model hub on loopback for the transcription tests: serves the files of one folder by
// their name (the last part of the path), the way the public hub serves models.
//
//   node tests/support/model_server.mjs <folder>
//
// Prints "port <n>" once listening, then "GET <path>" for each request. The first part of
// the path picks how the answer goes wrong (point the app at http://127.0.0.1:<n>/<mode>):
//   ok        the whole file with its Content-Length
//   slow      the same, 64 KiB every 100 ms (time to cancel)
//   short     announces the whole length, sends half and ends the response cleanly
//   halfway   sends half and then breaks the connection
//   nolength  the whole file, chunked, no Content-Length
//   missing   404
//   html      200 with a web page instead of the file
// Stops when its standard input closes, so it never outlives the test that started it.
import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const folder = process.argv[2];
const CHUNK = 65536;

const server = http.createServer(async (req, res) => {
  process.stdout.write(`GET ${req.url}\n`);
  const parts = req.url.split('?')[0].split('/').filter(Boolean);
  const mode = parts[0] ?? 'ok';
  const file = path.join(folder, path.basename(parts.at(-1) ?? ''));
  if (mode === 'missing') return res.writeHead(404).end('not found');
  if (mode === 'html') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    return res.end('<html><body>Entre para continuar</body></html>');
  }
  let data;
  try {
    data = await fs.readFile(file);
  } catch {
    return res.writeHead(404).end('not found');
  }
  const half = Math.floor(data.length / 2);
  const headers = { 'Content-Type': 'application/octet-stream' };
  if (mode !== 'nolength') headers['Content-Length'] = String(data.length);
  res.writeHead(200, headers);
  if (mode === 'short') return res.end(data.subarray(0, half), () => req.socket.end());
  if (mode === 'halfway') {
    res.write(data.subarray(0, half), () => setTimeout(() => req.socket.resetAndDestroy(), 50));
    return;
  }
  if (mode === 'slow') {
    let at = 0;
    const timer = setInterval(() => {
      if (res.destroyed || at >= data.length) {
        clearInterval(timer);
        if (!res.destroyed) res.end();
        return;
      }
      res.write(data.subarray(at, at + CHUNK));
      at += CHUNK;
    }, 100);
    res.on('close', () => clearInterval(timer));
    return;
  }
  createReadStream(file).pipe(res);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

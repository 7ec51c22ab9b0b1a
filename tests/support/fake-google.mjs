// A stand-in for Google's OAuth and Drive v3 endpoints, on 127.0.0.1 only, for the tests:
// nothing of Google is reachable from the test machines. Start it with
//
//   node tests/support/fake-google.mjs [--client-id ID] [--client-secret S]
//
// It prints one JSON line {"port": N} and serves until killed. The app reaches it through
// NUVRA_GOOGLE_ENDPOINT=http://127.0.0.1:N. Or import it: `await startFakeGoogle()`.
//
// Control (no authorisation): GET /_fake/state answers what it holds and what it was asked;
// POST /_fake/faults {faults: [...], authorize, expiresIn, pageSize, noRefreshToken,
// invalidGrant} sets the switches; POST /_fake/reset forgets everything. A fault is
// {match: "METHOD /path" prefix, kind: "status" | "drop" | "cut" | "slow" | "unauthorized",
// status, ms, times}: the next `times` (default 1) requests that match get it. "drop" closes
// the connection without an answer, "cut" sends half of a body announced whole, "slow" waits
// `ms` before answering, "unauthorized" answers 401 as for an expired access token.
// `authorize`: "wrong-state" (the state comes back changed by one character) or "denied"
// (error=access_denied).

import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';

const b64url = (buf) => buf.toString('base64url');
const token = (prefix) => `${prefix}-${b64url(randomBytes(18))}`;

function googleError(res, status, message, extra = {}) {
  const body = JSON.stringify({ error: { code: status, message, ...extra } });
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=UTF-8',
    'Content-Length': Buffer.byteLength(body),
  });
  res.end(body);
}

function json(res, status, value, headers = {}) {
  const body = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=UTF-8',
    'Content-Length': Buffer.byteLength(body),
    ...headers,
  });
  res.end(body);
}

async function readBody(req) {
  const parts = [];
  for await (const chunk of req) parts.push(chunk);
  return Buffer.concat(parts);
}

// Drive's search expressions, as far as the app writes them: terms joined with " and ":
// trashed = false|true, 'X' in parents, name = 'X', mimeType = 'X',
// appProperties has { key='K' and value='V' }.
export function parseQuery(q) {
  const terms = [];
  let i = 0;
  const ws = () => {
    while (q[i] === ' ') i++;
  };
  const str = () => {
    if (q[i] !== "'") throw new Error(`esperava aspas em ${i}`);
    let out = '';
    for (i++; q[i] !== "'"; i++) {
      if (i >= q.length) throw new Error('aspas sem fim');
      if (q[i] === '\\') i++;
      out += q[i];
    }
    i++;
    return out;
  };
  const word = (w) => {
    ws();
    if (!q.startsWith(w, i)) throw new Error(`esperava ${w} em ${i}: ${q.slice(i)}`);
    i += w.length;
  };
  for (;;) {
    ws();
    if (q.startsWith('trashed', i)) {
      word('trashed');
      word('=');
      ws();
      const v = q.startsWith('true', i);
      i += v ? 4 : 5;
      terms.push((f) => f.trashed === v);
    } else if (q.startsWith('appProperties', i)) {
      word('appProperties');
      word('has');
      word('{');
      word('key');
      word('=');
      ws();
      const k = str();
      word('and');
      word('value');
      word('=');
      ws();
      const v = str();
      word('}');
      terms.push((f) => f.appProperties[k] === v);
    } else if (q.startsWith('name', i) || q.startsWith('mimeType', i)) {
      const field = q.startsWith('name', i) ? 'name' : 'mimeType';
      word(field);
      word('=');
      ws();
      const v = str();
      terms.push((f) => f[field] === v);
    } else {
      const v = str();
      word('in');
      word('parents');
      terms.push((f) => f.parents.includes(v));
    }
    ws();
    if (i >= q.length) break;
    word('and');
  }
  return (f) => terms.every((t) => t(f));
}

function multipart(body, contentType) {
  const boundary = /boundary=([^;]+)/.exec(contentType)?.[1];
  if (!boundary) throw new Error('sem boundary');
  const sep = Buffer.from(`--${boundary}`);
  const parts = [];
  let at = body.indexOf(sep);
  while (at >= 0) {
    const start = at + sep.length;
    if (body.slice(start, start + 2).toString() === '--') break;
    const next = body.indexOf(sep, start);
    if (next < 0) throw new Error('multipart sem fim');
    const chunk = body.slice(start + 2, next - 2); // CR LF after the boundary, CR LF before the next
    const headEnd = chunk.indexOf('\r\n\r\n');
    parts.push({ head: chunk.slice(0, headEnd).toString(), data: chunk.slice(headEnd + 4) });
    at = next;
  }
  return parts;
}

export async function startFakeGoogle({
  clientId = 'nuvra-teste.apps',
  clientSecret = 'segredo-teste',
  port = 0,
} = {}) {
  let state;
  const reset = () => {
    state = {
      codes: new Map(), // code → {challenge, redirectUri, clientId}
      refresh: new Set(),
      access: new Set(),
      revoked: [],
      files: new Map(),
      uploads: new Map(),
      requests: [],
      switches: { faults: [] },
      nextId: 1,
    };
  };
  reset();
  const user = { displayName: 'Ana Teste', emailAddress: 'ana@example.com' };

  const newFile = (meta, content = Buffer.alloc(0)) => {
    const id = `f${String(state.nextId++).padStart(4, '0')}${b64url(randomBytes(3))}`;
    const file = {
      id,
      name: meta.name ?? 'Untitled',
      mimeType: meta.mimeType ?? 'application/octet-stream',
      parents: meta.parents ?? ['root'],
      appProperties: { ...(meta.appProperties ?? {}) },
      trashed: false,
      content,
      modifiedTime: new Date().toISOString(),
    };
    state.files.set(id, file);
    return file;
  };
  const record = (f) => {
    const r = { id: f.id, name: f.name, appProperties: f.appProperties, modifiedTime: f.modifiedTime };
    if (f.mimeType !== 'application/vnd.google-apps.folder') r.size = String(f.content.length);
    return r;
  };

  const takeFault = (key) => {
    const f = state.switches.faults.find((x) => key.startsWith(x.match) && (x.times ?? 1) > 0);
    if (f) f.times = (f.times ?? 1) - 1;
    return f;
  };

  const authorised = (req, res) => {
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
    if (!bearer || !state.access.has(bearer)) {
      googleError(res, 401, 'Request had invalid authentication credentials.', { status: 'UNAUTHENTICATED' });
      return false;
    }
    return true;
  };

  const handle = async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const path = url.pathname;
    const key = `${req.method} ${path}`;
    const body = await readBody(req);
    if (!path.startsWith('/_fake/'))
      state.requests.push({
        method: req.method,
        path,
        query: Object.fromEntries(url.searchParams),
        authorization: req.headers.authorization ?? null,
        contentType: req.headers['content-type'] ?? null,
        uploadLength: req.headers['x-upload-content-length'] ?? null,
        bodySize: body.length,
        body: body.length < 4096 ? body.toString('latin1') : null,
      });

    // ----- control
    if (path === '/_fake/state')
      return json(res, 200, {
        files: [...state.files.values()].map((f) => ({
          ...record(f),
          parents: f.parents,
          trashed: f.trashed,
          mimeType: f.mimeType,
          content: f.content.toString('base64'),
        })),
        revoked: state.revoked,
        refresh: [...state.refresh],
        requests: state.requests,
      });
    if (path === '/_fake/faults') {
      Object.assign(state.switches, JSON.parse(body.toString() || '{}'));
      return json(res, 200, {});
    }
    if (path === '/_fake/reset') {
      reset();
      return json(res, 200, {});
    }

    const fault = takeFault(key);
    if (fault?.kind === 'slow') await new Promise((r) => setTimeout(r, fault.ms ?? 5000));
    if (fault?.kind === 'drop') return req.socket.destroy();
    if (fault?.kind === 'status')
      return googleError(res, fault.status ?? 500, fault.message ?? 'Erro simulado do servidor.');
    if (fault?.kind === 'unauthorized') return googleError(res, 401, 'Request had invalid authentication credentials.');

    // ----- OAuth
    if (req.method === 'GET' && path === '/o/oauth2/v2/auth') {
      const p = url.searchParams;
      if (p.get('client_id') !== clientId) return googleError(res, 401, 'invalid_client');
      const redirect = new URL(p.get('redirect_uri'));
      if (redirect.hostname !== '127.0.0.1' || p.get('code_challenge_method') !== 'S256')
        return googleError(res, 400, 'redirect_uri ou code_challenge_method inválidos');
      if (state.switches.authorize === 'denied') redirect.searchParams.set('error', 'access_denied');
      else {
        const code = token('codigo');
        state.codes.set(code, { challenge: p.get('code_challenge'), redirectUri: p.get('redirect_uri') });
        const st = p.get('state');
        redirect.searchParams.set('code', code);
        redirect.searchParams.set(
          'state',
          state.switches.authorize === 'wrong-state' ? st.slice(0, -1) + (st.endsWith('A') ? 'B' : 'A') : st,
        );
        redirect.searchParams.set('scope', p.get('scope'));
      }
      res.writeHead(302, { Location: redirect.toString(), 'Content-Length': 0 });
      return res.end();
    }
    if (req.method === 'POST' && path === '/token') {
      const f = new URLSearchParams(body.toString());
      if (f.get('client_id') !== clientId || f.get('client_secret') !== clientSecret)
        return json(res, 401, { error: 'invalid_client', error_description: 'The OAuth client was not found.' });
      if (f.get('grant_type') === 'authorization_code') {
        const c = state.codes.get(f.get('code'));
        state.codes.delete(f.get('code'));
        const challenge = b64url(
          createHash('sha256')
            .update(f.get('code_verifier') ?? '')
            .digest(),
        );
        if (!c || c.challenge !== challenge || c.redirectUri !== f.get('redirect_uri'))
          return json(res, 400, { error: 'invalid_grant', error_description: 'Malformed auth code.' });
        const access = token('acesso');
        state.access.add(access);
        const answer = {
          access_token: access,
          token_type: 'Bearer',
          scope: 'https://www.googleapis.com/auth/drive.file',
        };
        if (state.switches.expiresIn !== null) answer.expires_in = state.switches.expiresIn ?? 3599;
        if (!state.switches.noRefreshToken) {
          answer.refresh_token = token('renovacao');
          state.refresh.add(answer.refresh_token);
        }
        return json(res, 200, answer);
      }
      if (f.get('grant_type') === 'refresh_token') {
        if (state.switches.invalidGrant || !state.refresh.has(f.get('refresh_token')))
          return json(res, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
        const access = token('acesso');
        state.access.add(access);
        return json(res, 200, {
          access_token: access,
          expires_in: state.switches.expiresIn ?? 3599,
          token_type: 'Bearer',
        });
      }
      return json(res, 400, { error: 'unsupported_grant_type' });
    }
    if (req.method === 'POST' && path === '/revoke') {
      const t = new URLSearchParams(body.toString()).get('token');
      state.revoked.push(t);
      state.refresh.delete(t);
      return json(res, 200, {});
    }

    // ----- the resumable upload's content: the session address is its own credential
    if (req.method === 'PUT' && path === '/upload/drive/v3/files') {
      const session = state.uploads.get(url.searchParams.get('upload_id'));
      if (!session) return googleError(res, 404, 'Sessão de envio não encontrada.');
      if (body.length !== session.length) return googleError(res, 400, 'Tamanho diferente do anunciado.');
      state.uploads.delete(url.searchParams.get('upload_id'));
      return json(res, 200, { id: newFile(session.meta, body).id });
    }

    // ----- Drive
    if (!path.startsWith('/drive/v3/') && !path.startsWith('/upload/drive/v3/'))
      return googleError(res, 404, 'Not Found');
    if (!authorised(req, res)) return;
    if (fault?.kind === 'cut') {
      // Announces the whole body, sends half of it and hangs up.
      const f = state.files.get(path.split('/').pop());
      const data = f?.content ?? Buffer.from('x'.repeat(1000));
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length });
      res.write(data.slice(0, data.length >> 1));
      return setTimeout(() => req.socket.destroy(), 50);
    }
    if (req.method === 'GET' && path === '/drive/v3/about') return json(res, 200, { user });

    const files = path.match(/^\/drive\/v3\/files(?:\/([^/]+))?$/);
    const uploads = path.match(/^\/upload\/drive\/v3\/files(?:\/([^/]+))?$/);
    if (files && !files[1]) {
      if (req.method === 'GET') {
        let match;
        try {
          match = parseQuery(url.searchParams.get('q') ?? 'trashed = false');
        } catch (e) {
          return googleError(res, 400, `Invalid Value: ${e.message}`);
        }
        const all = [...state.files.values()].filter(match);
        const size = state.switches.pageSize ?? Number(url.searchParams.get('pageSize') ?? 100);
        const from = Number(url.searchParams.get('pageToken') ?? 0);
        const page = { files: all.slice(from, from + size).map(record) };
        if (from + size < all.length) page.nextPageToken = String(from + size);
        return json(res, 200, page);
      }
      if (req.method === 'POST') return json(res, 200, { id: newFile(JSON.parse(body.toString())).id });
    }
    const id = files?.[1] ?? uploads?.[1];
    const file = id && state.files.get(id);
    if (id && !file) return googleError(res, 404, `File not found: ${id}.`, { errors: [{ reason: 'notFound' }] });
    if (files && file) {
      if (req.method === 'GET' && url.searchParams.get('alt') === 'media') {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': file.content.length });
        return res.end(file.content);
      }
      if (req.method === 'GET') return json(res, 200, record(file));
      if (req.method === 'PATCH') {
        const patch = JSON.parse(body.toString());
        for (const [k, v] of Object.entries(patch.appProperties ?? {}))
          v === null ? delete file.appProperties[k] : (file.appProperties[k] = v);
        if ('trashed' in patch) file.trashed = patch.trashed;
        if ('name' in patch) file.name = patch.name;
        file.modifiedTime = new Date().toISOString();
        return json(res, 200, { id: file.id });
      }
      if (req.method === 'DELETE') {
        state.files.delete(id);
        res.writeHead(204);
        return res.end();
      }
    }
    if (uploads && file && req.method === 'PATCH' && url.searchParams.get('uploadType') === 'media') {
      file.content = body;
      file.modifiedTime = new Date().toISOString();
      return json(res, 200, { id: file.id });
    }
    if (uploads && !id && req.method === 'POST') {
      const type = url.searchParams.get('uploadType');
      if (type === 'multipart') {
        const [meta, content] = multipart(body, req.headers['content-type'] ?? '');
        return json(res, 200, { id: newFile(JSON.parse(meta.data.toString()), content.data).id });
      }
      if (type === 'resumable') {
        const uploadId = token('envio');
        state.uploads.set(uploadId, {
          meta: JSON.parse(body.toString()),
          length: Number(req.headers['x-upload-content-length']),
        });
        res.writeHead(200, {
          Location: `http://127.0.0.1:${server.address().port}/upload/drive/v3/files?uploadType=resumable&upload_id=${uploadId}`,
          'Content-Length': 0,
        });
        return res.end();
      }
    }
    return googleError(res, 400, `Pedido não reconhecido: ${key}`);
  };

  const server = createServer((req, res) =>
    handle(req, res).catch((e) => {
      if (!res.headersSent) googleError(res, 500, `fake: ${e.message}`);
    }),
  );
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const control = async (path, value) =>
    (
      await fetch(origin + path, {
        method: value === undefined ? 'GET' : 'POST',
        body: value === undefined ? undefined : JSON.stringify(value),
      })
    ).json();
  return {
    origin,
    port: server.address().port,
    clientConfig: { client_id: clientId, client_secret: clientSecret },
    state: () => control('/_fake/state'),
    setFaults: (switches) => control('/_fake/faults', switches),
    reset: () => control('/_fake/reset', {}),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : undefined;
  };
  const fake = await startFakeGoogle({
    clientId: arg('--client-id'),
    clientSecret: arg('--client-secret'),
    port: Number(arg('--port') ?? 0),
  });
  process.stdout.write(`${JSON.stringify({ port: fake.port })}\n`);
}

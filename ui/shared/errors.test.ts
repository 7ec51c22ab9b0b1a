import { describe, expect, it } from 'vitest';

import { classifyError } from './errors';

describe('classifyError', () => {
  it.each([
    ['offline prefix', 'OFFLINE: Sem conexão com o Google Drive.', 'offline', 'Sem conexão com o Google Drive.'],
    ['auth prefix', 'AUTH: conecte a conta Google de novo.', 'auth', 'conecte a conta Google de novo.'],
    ['fetch failure', new TypeError('Failed to fetch'), 'offline', 'Failed to fetch'],
    ['network word anywhere', 'A NETWORK error occurred', 'offline', 'A NETWORK error occurred'],
    ['plain sentence', 'O arquivo não foi encontrado.', 'error', 'O arquivo não foi encontrado.'],
    ['prefix only at the start', 'Erro AUTH: no meio', 'error', 'Erro AUTH: no meio'],
    ['object with message', { message: 'AUTH:   sessão expirada' }, 'auth', 'sessão expirada'],
    ['not text at all', 42, 'error', '42'],
  ])('%s', (_name, input, kind, message) => {
    const c = classifyError(input);
    expect(c.kind).toBe(kind);
    expect(c.message).toBe(message);
    expect(c.silent).toBe(false);
  });

  it('keeps at most 300 characters, counting characters rather than code units', () => {
    const long = 'OFFLINE: ' + '🙂'.repeat(299) + 'çãoxyz';
    const { message } = classifyError(long);
    expect(Array.from(message)).toHaveLength(300);
    expect(message.endsWith('🙂ç')).toBe(true);
  });

  it('"cancelado" ends silently', () => {
    expect(classifyError('cancelado').silent).toBe(true);
    expect(classifyError(new Error('cancelado')).silent).toBe(true);
    expect(classifyError('cancelado pelo usuário').silent).toBe(false);
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { WhisperInfo } from '../../shared/bridge-names';
import { setClock } from '../../shared/clock';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { quietRecordingDeps } from '../../test/recordings-for-tests';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { hardwareLine, meetingsSettings } from './MeetingsSection';
import { createRecordingsStore, type RecordingsStoreApi } from './store';

const INFO: WhisperInfo = {
  available: true,
  models: [
    { id: 'base', installed: true, size: 147_951_465 },
    { id: 'small', installed: false, size: 487_601_967 },
    { id: 'turbo-q5', installed: false, size: 574_041_195 },
    { id: 'turbo', installed: false, size: 1_624_555_275 },
  ],
  vad: true,
  hardware: { gpu: 'Radeon RX 6600', vramMb: 8192, vulkan: true, ramMb: 16384, cores: 12 },
  modelsDir: '/dados/whisper/modelos',
};

let t: TestStore;
let recordings: RecordingsStoreApi;
let calls: string[];
let view: Rendered | null = null;

beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
  calls = [];
  recordings = createRecordingsStore(
    t.data,
    quietRecordingDeps({
      invoke: (async (name: string, args: unknown) => {
        calls.push(`${name} ${JSON.stringify(args)}`);
        return name === 'whisper_info' ? INFO : null;
      }) as never,
      settings: () => t.s.settings,
    }),
  );
});
afterEach(() => {
  view?.unmount();
  view = null;
  setClock();
});

async function show() {
  const parts = meetingsSettings({
    store: t.store,
    recordings,
    devices: async () => [
      { name: 'Microfone USB', default: false },
      { name: 'Interno', default: true },
    ],
    reveal: (path) => calls.push(`reveal ${path}`),
  });
  view = render(
    <>
      {parts.map((Part, i) => (
        <Part key={i} />
      ))}
    </>,
  );
  await settle();
  await settle();
}

const row = (id: string) => view!.get(`[data-model="${id}"]`);

describe('Settings › Reuniões', () => {
  it('lists the models with their badges, hints, sizes and actions', async () => {
    await show();
    expect(view!.texts('.rec-models-head .settings-row-hint')).toEqual([
      'Radeon RX 6600 · 8 GB · Vulkan disponível · 12 núcleos · 16 GB de RAM',
    ]);
    // Recommended: the card; in use: the only installed model.
    expect(row('turbo').textContent).toContain('Recomendado para este PC');
    expect(row('base').textContent).toContain('Em uso');
    expect(row('base').textContent).toContain('Modelo base. Leve, bom para PCs simples; erra mais nomes e termos.');
    expect(row('base').querySelector('button')!.textContent).toBe('Remover');
    expect(row('turbo').querySelector('button')!.className).toBe('button is-primary');
    expect(row('small').querySelector('button')!.className).toBe('button');
    expect(view!.texts('select[aria-label="Microfone"] option')).toEqual([
      'Padrão do Windows',
      'Microfone USB',
      'Interno',
    ]);
  });

  it('chooses a model, downloads it with its progress, and removes one after asking', async () => {
    await show();
    click(row('small').querySelector('input')!);
    expect(t.s.settings['meet.model']).toBe('small');
    click(row('small').querySelector('button')!);
    await settle();
    expect(calls).toContain('whisper_download {"id":"small"}');
    expect(row('small').textContent).toContain('Conectando…');
    await settle(() =>
      recordings.setState({ downloads: { small: { received: 1024 * 1024, total: 4 * 1024 * 1024 } } }),
    );
    expect(row('small').textContent).toContain('1 MB de 4 MB');
    click(row('small').querySelector('button')!);
    expect(calls).toContain('whisper_cancel_download {"id":"small"}');

    click(row('base').querySelector('button')!);
    expect(document.body.textContent).toContain('Remover o modelo Rápido do PC? Dá para baixar de novo depois.');
    click(
      [...document.querySelectorAll<HTMLButtonElement>('.confirm-dialog button')].find(
        (b) => b.textContent === 'Remover',
      )!,
    );
    await settle();
    expect(calls).toContain('whisper_remove_model {"id":"base"}');
  });

  it('hides the microphone for "Só sistema" and says a missing engine and a running transcription', async () => {
    await show();
    click(view!.byText('button', 'Só sistema'));
    expect(t.s.settings['meet.sources']).toBe('system');
    expect(view!.query('select[aria-label="Microfone"]')).toBeNull();
    await settle(() =>
      recordings.setState({ info: { ...INFO, available: false }, jobs: { r: { pct: 3, device: 'cpu' } } }),
    );
    expect(view!.container.textContent).toContain('O motor de transcrição não veio junto com esta versão do app.');
    expect(view!.container.textContent).toContain(
      'Transcrição em andamento. Trocar o modelo vale para as próximas transcrições.',
    );
  });

  it.each([
    [null, 'Detectando…'],
    [
      { gpu: null, vramMb: 0, vulkan: false, ramMb: 8000, cores: 4 },
      'Sem placa de vídeo dedicada · sem Vulkan: usa o processador · 4 núcleos · 8 GB de RAM',
    ],
  ])('reads the hardware %o as %s', (hardware, line) => {
    expect(hardwareLine(hardware ? { ...INFO, hardware } : null)).toBe(line);
  });
});

import { describe, expect, it } from 'vitest';

import type { WhisperInfo } from '../../shared/bridge-names';
import { chooseModel, meetSettings, recommendedModel } from './models';

type Hw = NonNullable<WhisperInfo['hardware']>;
const hw = (over: Partial<Hw>): Hw => ({ gpu: null, vramMb: 0, vulkan: false, ramMb: 8000, cores: 4, ...over });
const info = (installed: string[], hardware: Hw | null = hw({})): WhisperInfo => ({
  available: true,
  models: ['base', 'small', 'turbo-q5', 'turbo'].map((id) => ({ id, installed: installed.includes(id), size: 1 })),
  vad: false,
  hardware,
  modelsDir: '',
});

describe('the model for this computer', () => {
  it.each<[string, Hw | null, string]>([
    ['no hardware report', null, 'small'],
    ['Vulkan with 4000 MiB', hw({ vulkan: true, vramMb: 4000 }), 'turbo'],
    ['Vulkan with 3999 MiB', hw({ vulkan: true, vramMb: 3999 }), 'turbo-q5'],
    ['Vulkan with 1800 MiB', hw({ vulkan: true, vramMb: 1800 }), 'turbo-q5'],
    ['Vulkan with 1799 MiB, strong processor', hw({ vulkan: true, vramMb: 1799, cores: 8, ramMb: 12000 }), 'small'],
    ['a big card without Vulkan, weak processor', hw({ vramMb: 8000, cores: 8, ramMb: 11999 }), 'base'],
    ['8 cores and 12000 MiB', hw({ cores: 8, ramMb: 12000 }), 'small'],
    ['7 cores and lots of memory', hw({ cores: 7, ramMb: 64000 }), 'base'],
  ])('recommends for %s', (_, hardware, expected) => {
    expect(recommendedModel({ hardware })).toBe(expected);
  });

  it.each<[string, string[], string | null, Hw, string | null]>([
    ['the chosen one when installed', ['base', 'turbo'], 'base', hw({}), 'base'],
    [
      'the recommended one when the chosen is missing',
      ['base', 'small'],
      'turbo',
      hw({ cores: 8, ramMb: 16000 }),
      'small',
    ],
    [
      'the recommended one without a choice',
      ['base', 'turbo-q5'],
      null,
      hw({ vulkan: true, vramMb: 2000 }),
      'turbo-q5',
    ],
    ['the largest installed otherwise', ['base', 'turbo-q5'], null, hw({ vulkan: true, vramMb: 9000 }), 'turbo-q5'],
    ['the largest installed, small over base', ['small', 'base'], 'turbo', hw({ vulkan: true, vramMb: 9000 }), 'small'],
    ['nothing when nothing is installed', [], 'small', hw({}), null],
  ])('chooses %s', (_, installed, chosen, hardware, expected) => {
    expect(chooseModel(info(installed, hardware), chosen)).toBe(expected);
  });

  it('chooses nothing before the engine has reported', () => {
    expect(chooseModel(null, 'small')).toBeNull();
  });
});

describe('the meeting settings', () => {
  it.each([
    [{}, { sources: 'both', mic: '', deleteAudio: false, lang: 'pt', model: null }],
    [
      {
        'meet.sources': 'system',
        'meet.mic': 'Fone',
        'meet.deleteAudio': true,
        'meet.lang': 'auto',
        'meet.model': 'turbo',
      },
      { sources: 'system', mic: 'Fone', deleteAudio: true, lang: 'auto', model: 'turbo' },
    ],
    [
      { 'meet.sources': 'tudo', 'meet.mic': 3, 'meet.deleteAudio': 1, 'meet.lang': 'es', 'meet.model': '' },
      { sources: 'both', mic: '', deleteAudio: false, lang: 'pt', model: null },
    ],
  ])('reads %o', (settings, expected) => {
    expect(meetSettings(settings)).toEqual(expected);
  });
});

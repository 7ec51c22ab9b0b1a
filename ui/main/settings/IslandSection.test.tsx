// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { OUTSIDE_SHELL } from '../../shared/bridge';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { createInterimFrameStore } from '../frame/frameStore';
import { islandSettings, islandSettingsTexts as T } from './IslandSection';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

function mount(settings: Record<string, unknown> = {}) {
  const store = createInterimFrameStore();
  store.setState({ settings });
  const Section = islandSettings(store);
  view = render(<Section />);
  return { view, store };
}

const hintOf = (v: Rendered, label: string) =>
  v.byText('.settings-row-label', label).parentElement!.querySelector('.settings-row-hint')!.textContent;

describe('Settings › Ilha', () => {
  it('starts from the defaults: shown, free to drag, the type’s usual time beside the clock', () => {
    const { view } = mount();
    expect(view.get(`[role="switch"][aria-label="${T.show}"]`).getAttribute('aria-checked')).toBe('true');
    expect(view.get(`[role="switch"][aria-label="${T.pin}"]`).getAttribute('aria-checked')).toBe('false');
    expect(hintOf(view, T.pin)).toBe(T.freeHint);
    expect(view.texts('[role="radio"][aria-checked="true"]')).toEqual(['SLA do tipo']);
    expect(view.get('.settings-section-text').textContent).toBe(T.intro);
  });

  it('writes each control to its setting, and the pin hint and the recentre button follow', () => {
    const { view, store } = mount();
    click(view.get(`[role="switch"][aria-label="${T.pin}"]`));
    click(view.byText('[role="radio"]', 'Foco'));
    click(view.get(`[role="switch"][aria-label="${T.show}"]`));
    expect(store.getState().settings).toEqual({
      'island.pinned': true,
      'island.extra': 'focus',
      'island.enabled': false,
    });
    expect(hintOf(view, T.pin)).toBe(T.pinnedHint);
    expect(view.byText<HTMLButtonElement>('button', T.recenter).disabled).toBe(true);
  });

  it('reads an unknown extra as the default', () => {
    const { view } = mount({ 'island.extra': 'clima' });
    expect(view.texts('[role="radio"][aria-checked="true"]')).toEqual(['SLA do tipo']);
  });

  it('says why recentring does nothing outside the desktop app, instead of failing', async () => {
    const { view } = mount();
    const button = view.byText<HTMLButtonElement>('button', T.recenter);
    expect(button.disabled).toBe(false);
    await settle(() => click(button));
    await settle();
    expect(hintOf(view, T.recenter)).toBe(OUTSIDE_SHELL);
  });
});

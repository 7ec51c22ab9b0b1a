// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { click, render, settle, type, type Rendered } from '../../test/dom-testing';
import { createInterimFrameStore } from '../frame/frameStore';
import { createRemindersSection } from './RemindersSection';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

async function mount(settings: Record<string, unknown> = {}, statuses: string[] = ['ok']) {
  const store = createInterimFrameStore();
  store.setState({ settings });
  const calls: string[] = [];
  const Section = createRemindersSection({
    store,
    status: async () => {
      calls.push('status');
      return statuses.shift() ?? 'ok';
    },
    sendTest: async () => void calls.push('test'),
  });
  view = render(<Section />);
  await settle();
  const offsets = () => store.getState().settings['reminders.offsets'];
  const labels = () => view!.texts('.offset-label');
  return { view, store, calls, offsets, labels };
}

const button = (v: Rendered, text: string) => v.byText<HTMLButtonElement>('button', text);

describe('Settings › Lembretes', () => {
  it.each([
    ['app', 'As notificações do Nuvra estão desligadas no Windows.'],
    ['policy', 'As notificações foram bloqueadas pela política da empresa.'],
    ['manager', 'O Windows não está deixando o Nuvra mostrar notificações.'],
  ])('warns when notifications are blocked (%s)', async (status, text) => {
    const { view } = await mount({}, [status]);
    expect(view.get('.rm-warning').textContent).toBe(
      `${text} Para ligar: Configurações do Windows › Sistema › Notificações › Nuvra.`,
    );
  });

  it('the test notification goes out and the permission is asked again', async () => {
    const { view, calls } = await mount({}, ['manager', 'ok']);
    click(view.get('.rm-test'));
    await settle();
    expect(calls).toEqual(['status', 'test', 'status']);
    expect(view.query('.rm-warning')).toBeNull();
  });

  it('adds the usual times in turn up to five, removes them, and goes back to the default', async () => {
    const { view, offsets, labels } = await mount();
    expect(labels()).toEqual(['1 dia antes', '3 horas antes']);
    expect(view.query('button.button:not(.rm-test):last-child')?.textContent).not.toContain('Voltar ao padrão');
    click(button(view, 'Adicionar tempo'));
    click(button(view, 'Adicionar tempo'));
    click(button(view, 'Adicionar tempo'));
    expect(offsets()).toEqual([1440, 180, 60, 30, 15]);
    expect(button(view, 'Adicionar tempo').disabled).toBe(true);
    for (const label of ['1 dia antes', '3 horas antes', '1 hora antes', '30 minutos antes', '15 minutos antes'])
      click(view.get(`[aria-label="Remover ${label}"]`));
    expect(offsets()).toEqual([]);
    expect(view.get('.rm-empty').textContent).toBe('Nenhum tempo: os lembretes não vão aparecer.');
    click(button(view, 'Voltar ao padrão (1 dia e 3 horas)'));
    expect(offsets()).toEqual([1440, 180]);
  });

  it('a typed time becomes minutes of its unit; a bad or too long one restores the row', async () => {
    const { view, offsets } = await mount({ 'reminders.offsets': [180] });
    const field = () => view.get<HTMLInputElement>('.offset-number');
    // 721 hours is past the 30 days a reminder may come before.
    for (const bad of ['abc', '', '721']) {
      type(field(), bad);
      act(() => field().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    }
    expect(field().value).toBe('3');
    expect(offsets()).toEqual([180]);
    type(field(), '2,6');
    act(() => field().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(offsets()).toEqual([180]);
    type(field(), '90');
    act(() => field().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(offsets()).toEqual([5400]);
  });

  it('switched off, the rows are disabled and the switch stores false', async () => {
    const { view, store } = await mount();
    click(view.get('[role="switch"]'));
    expect(store.getState().settings['reminders.enabled']).toBe(false);
    expect(view.get<HTMLInputElement>('.offset-number').disabled).toBe(true);
  });
});

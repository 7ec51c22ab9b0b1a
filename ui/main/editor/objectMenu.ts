// The right-click menus of a note's embedded objects: link chips, images and file chips.

import { failureText } from '../../shared/errors';
import { openMenu, type MenuEntry } from '../menu';
import type { EditorServices } from './services';

export const CONFIRM_REMOVE = 'Remover? Clique de novo';

export interface ObjectMenuDeps {
  services: EditorServices;
  openCard(chip: HTMLElement, renaming: boolean): void;
  view(figure: HTMLElement): void;
  rename(object: HTMLElement): void;
  remove(object: HTMLElement): void;
  toText(chip: HTMLElement): void;
  openAddress(url: string): void;
}

export function objectMenuEntries(target: HTMLElement, deps: ObjectMenuDeps): MenuEntry[] {
  const { services } = deps;
  const item = (
    label: string,
    run: () => void,
    more: Partial<Extract<MenuEntry, { kind: 'item' }>> = {},
  ): MenuEntry => ({
    kind: 'item',
    label,
    run,
    ...more,
  });
  if (target.matches('.rt-link')) {
    const href = target.getAttribute('href') ?? '';
    return [
      item('Abrir link', () => deps.openAddress(href)),
      item(
        'Copiar link',
        () =>
          void navigator.clipboard.writeText(href).then(
            () => services.toast('Link copiado'),
            () => services.toast('Não foi possível copiar o link.', 'error'),
          ),
      ),
      item('Renomear', () => deps.openCard(target, true)),
      item('Converter em link puro', () => deps.toText(target)),
      { kind: 'separator' },
      item('Remover link', () => deps.remove(target), { confirm: CONFIRM_REMOVE, danger: true }),
    ];
  }
  const rel = target.getAttribute('data-file') ?? '';
  const desktop = services.isDesktop();
  const attempt = (job: () => Promise<unknown>, done?: string) => () =>
    void job().then(
      () => done && services.toast(done),
      (e: unknown) => services.toast(failureText(e), 'error'),
    );
  const image = target.matches('.rt-img');
  return [
    ...(image ? [item('Ver imagem', () => deps.view(target))] : []),
    item(
      image ? 'Abrir no programa padrão' : 'Abrir',
      attempt(() => services.openAttachment(rel)),
      { disabled: !desktop },
    ),
    item(
      'Mostrar na pasta',
      attempt(() => services.revealAttachment({ rel })),
      { disabled: !desktop },
    ),
    item('Renomear', () => deps.rename(target)),
    item(
      'Copiar arquivo',
      attempt(() => services.copyAttachmentToClipboard({ rel }), 'Arquivo copiado. Cole com Ctrl+V'),
      {
        disabled: !desktop,
      },
    ),
    { kind: 'separator' },
    item(image ? 'Remover imagem' : 'Remover arquivo', () => deps.remove(target), {
      confirm: CONFIRM_REMOVE,
      danger: true,
    }),
  ];
}

export function objectMenu(target: HTMLElement, at: { x: number; y: number }, deps: ObjectMenuDeps): void {
  openMenu(objectMenuEntries(target, deps), at);
}

import { useLayoutEffect, useRef, type ComponentType } from 'react';

import './settings.css';

import { EmptyState } from '../frame/EmptyPage';
import type { FrameStoreApi } from '../frame/frameStore';
import { ShortcutsSection, shortcutLabel } from '../shortcuts';
import type { SettingsTab } from '../store/types';
import { SECTION_PLANS, SETTINGS_SECTIONS, settingsSectionOf } from './sections';
import { islandSettings } from './IslandSection';
import { StartupSection } from './StartupSection';

/** What each section holds, top to bottom; a section without content says what will be there. */
export type SettingsContent = Partial<Record<SettingsTab, readonly ComponentType[]>>;

/** The sections this folder fills itself; the others come with their parts of the app. */
export function builtInSettingsContent(desktop: boolean, store: FrameStoreApi): SettingsContent {
  return {
    // Start with the system is a desktop matter: the browser test mode has no system to ask.
    island: [islandSettings(store), ...(desktop ? [StartupSection] : [])],
    shortcuts: [ShortcutsSection],
  };
}

/** Built-in content first, then what the other parts bring, section by section. */
export function mergeSettingsContent(...contents: SettingsContent[]): SettingsContent {
  const merged: Record<string, ComponentType[]> = {};
  for (const content of contents)
    for (const [id, parts] of Object.entries(content)) merged[id] = [...(merged[id] ?? []), ...(parts ?? [])];
  return merged;
}

export interface SettingsPageProps {
  /** The section asked for with `setPage`; anything unknown shows "Geral". */
  requested: string;
  /** The id of the element to open the section at; absent or not found, its top. */
  anchor?: string | null;
  content: SettingsContent;
  onSelect(section: SettingsTab): void;
}

/** The element that scrolls the page: the nearest ancestor that can scroll vertically. */
function scrollerOf(el: HTMLElement): Element | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return document.scrollingElement;
}

export function SettingsPage({ requested, anchor = null, content, onSelect }: SettingsPageProps) {
  const shown = settingsSectionOf(requested);
  const parts = content[shown] ?? [];
  const root = useRef<HTMLDivElement>(null);
  // The page's scroller outlives the sections: without this a section opens as far down as
  // the previous one was scrolled.
  useLayoutEffect(() => {
    const target = anchor ? document.getElementById(anchor) : null;
    if (target && root.current?.contains(target)) {
      target.scrollIntoView({ block: 'start' });
      return;
    }
    const scroller = root.current && scrollerOf(root.current);
    if (scroller) scroller.scrollTop = 0;
  }, [shown, anchor]);
  return (
    <div className="page-view settings-page" ref={root}>
      <header className="page-header">
        <h1 className="page-title">Configurações</h1>
        <p className="page-subtitle">Atalho: {shortcutLabel('app.settings')}</p>
      </header>
      <div className="settings-layout">
        <div className="settings-nav" role="tablist" aria-orientation="vertical" aria-label="Seções">
          {SETTINGS_SECTIONS.map((s) => (
            <button
              key={s.id}
              type="button"
              role="tab"
              id={`settings-tab-${s.id}`}
              aria-selected={s.id === shown}
              aria-controls="settings-panel"
              data-section={s.id}
              className="settings-nav-entry"
              onClick={() => onSelect(s.id)}
            >
              {s.label}
            </button>
          ))}
        </div>
        <div id="settings-panel" className="settings-panel" role="tabpanel" aria-labelledby={`settings-tab-${shown}`}>
          {parts.length === 0 ? (
            <EmptyState text={SECTION_PLANS[shown] ?? ''} />
          ) : (
            parts.map((Part, i) => <Part key={i} />)
          )}
        </div>
      </div>
    </div>
  );
}

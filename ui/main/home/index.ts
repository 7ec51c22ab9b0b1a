// "Início", the page the window opens on: a summary of the day from the store in memory.

import './home.css';

import { createElement, type ComponentType } from 'react';

import type { MainStoreApi } from '../store';
import type { LiveClock } from '../timer/live';
import { HomePage } from './HomePage';

/** The page bound to a store and to the live clock the timer's views follow. */
export function homePage(store: MainStoreApi, clock: LiveClock): ComponentType {
  return () => createElement(HomePage, { store, clock });
}

export { HomePage, type HomePageProps } from './HomePage';

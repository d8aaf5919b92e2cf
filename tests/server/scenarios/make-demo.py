#!/usr/bin/env python3
"""Writes the demo desk the test risk server plays (demo.json beside this file).

    make-demo.py [--accounts N] [--positions N] [--out FILE]

Without options it writes demo.json itself: a main account, two levels of
agents, about fifty clients with funds and positions in a dozen ticking
instruments, working, waiting and filled orders, a server ban and a client
ban, a risk message every minute, settlement lines and history answers for
every weekday of the four weeks before today, and return values for
force-close, ban and lift. Every table comes from one ledger: the clients'
trades (lot by lot), transfers and today's orders; the settlement lines,
funds, positions and orders are worked out from it, and the server works the
statements out from it when asked. Each client's positions are sized to
its money. The server dates it to the day it is played, and places today's
rows before the moment it starts. With --accounts and --positions it grows
the same desk (more agents and clients, the positions spread over the
clients) for measuring the program on a large desk, keeping the last day's
history only; the grown file goes to --out. The same seed gives the same
file.
"""
import argparse
import datetime
import json
import os
import random

BROKER = "9999"
# The top of every account's id path: the company and the broker. The desk
# takes an account's level from its path (its parts less 3), so the main
# account is level 0 and each level below it one more.
PATH_TOP = "1|" + BROKER
LAST_DAY = datetime.date(2026, 12, 11)   # the last trading day the desk has settled
TODAY = datetime.date(2026, 12, 14)      # the day the desk is played, the weekday after
# The commission of a lot opened or closed (the test server books a close so too).
COMMISSION_PER_LOT = 3.2

# id, name, multiplier, price tick, margin ratio, price, exchange
INSTRUMENTS = [
    ("rb2505", "螺纹钢2505", 10, 1, 0.12, 3450, "上海期货交易所"),
    ("hc2505", "热轧卷板2505", 10, 1, 0.12, 3580, "上海期货交易所"),
    ("cu2503", "沪铜2503", 5, 10, 0.10, 75120, "上海期货交易所"),
    ("al2503", "沪铝2503", 5, 5, 0.10, 20150, "上海期货交易所"),
    ("au2506", "黄金2506", 1000, 0.02, 0.14, 618.5, "上海期货交易所"),
    ("ag2506", "白银2506", 15, 1, 0.14, 7820, "上海期货交易所"),
    ("m2505", "豆粕2505", 10, 1, 0.10, 2950, "大连商品交易所"),
    ("y2505", "豆油2505", 10, 2, 0.10, 7620, "大连商品交易所"),
    ("i2505", "铁矿石2505", 100, 0.5, 0.15, 805, "大连商品交易所"),
    ("SR505", "白糖505", 10, 1, 0.09, 5890, "郑州商品交易所"),
    ("TA505", "PTA505", 5, 2, 0.09, 4960, "郑州商品交易所"),
    ("IF2503", "沪深300指数2503", 300, 0.2, 0.12, 3960, "中国金融期货交易所"),
]
COPPER = 2   # cu2503's place in INSTRUMENTS
SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜叶程魏苏吕丁任沈姚卢"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞宇浩然晨阳思雨嘉怡子轩梓涵"
REGIONS = ["华东", "华南", "华北", "西南", "东北", "西北", "华中"]
CITIES = ["上海", "广州", "北京", "杭州", "深圳", "南京", "苏州", "厦门", "福州", "天津", "济南",
          "成都", "重庆", "沈阳", "大连", "西安", "武汉", "长沙", "郑州", "宁波", "青岛"]


def trading_days(last, count):
    days, day = [], last
    while len(days) < count:
        if day.weekday() < 5:
            days.append(day)
        day -= datetime.timedelta(days=1)
    return list(reversed(days))


def ymd(day):
    return day.strftime("%Y%m%d")


def money(x):
    # Every price and amount goes out with its fraction (5912.0), as a server
    # that sends decimals writes them.
    return round(float(x), 2)


def build(agent_count, branch_count, client_count, position_count, rng):
    accounts = []
    main = {"AcctID": "100001", "AcctName": "总部风控", "ParentAcctID": "", "BrokerID": BROKER,
            "BIDS": PATH_TOP + "|100001"}
    accounts.append(main)
    agents = []
    for a in range(agent_count):
        acct = "2%05d" % (a + 1)
        name = (REGIONS[a] if a < len(REGIONS) else "区域%d" % (a + 1)) + "代理"
        agents.append({"AcctID": acct, "AcctName": name, "ParentAcctID": "100001", "BrokerID": BROKER,
                       "BIDS": main["BIDS"] + "|" + acct})
    branches = []
    for b in range(branch_count):
        parent = agents[b % agent_count]
        acct = "3%05d" % (b + 1)
        city = CITIES[b] if b < len(CITIES) else "网点%d" % (b + 1)
        branches.append({"AcctID": acct, "AcctName": city + "营业部", "ParentAcctID": parent["AcctID"],
                         "BrokerID": BROKER, "BIDS": parent["BIDS"] + "|" + acct})
    clients = []
    for c in range(client_count):
        parent = branches[c % branch_count]
        acct = "8%05d" % (c + 1)
        name = rng.choice(SURNAMES) + rng.choice(GIVEN) + ("" if rng.random() < 0.4 else rng.choice(GIVEN))
        clients.append({"AcctID": acct, "AcctName": name, "ParentAcctID": parent["AcctID"], "BrokerID": BROKER,
                        "BIDS": parent["BIDS"] + "|" + acct})
    accounts += agents + branches + clients

    # The positions held now, spread over the clients, each client's in
    # distinct instruments and directions: their lots, how many of them were
    # opened today, and about where the earlier ones were opened. The ledger
    # works out the rest. The lots follow the client's money: its margin is
    # a share of what it has (its risk), 10% to 80%; a few clients, those the
    # alerts and the bans name, hold more than they have, up to 250%.
    held = {c["AcctID"]: [] for c in clients}
    risk = {}
    per_client = [position_count // client_count + (1 if i < position_count % client_count else 0)
                  for i in range(client_count)]
    beyond = over(client_count)
    for n, (client, count) in enumerate(zip(clients, per_client)):
        combos = rng.sample([(i, d) for i in range(len(INSTRUMENTS)) for d in "23"], min(count, 2 * len(INSTRUMENTS)))
        # The first client holds a long copper position the desk can close part of.
        if n == 0 and combos and (COPPER, "2") not in combos:
            combos[0] = (COPPER, "2")
        capital = rng.choice([1, 1.5, 2, 3, 5, 8]) * 100000
        risk[client["AcctID"]] = rng.uniform(1.05, 2.5) if n in beyond else rng.uniform(0.10, 0.80)
        weights = [rng.uniform(0.5, 1.5) for _ in combos]
        for (index, direction), weight in zip(combos, weights):
            _, _, mult, tick, ratio, price, _ = INSTRUMENTS[index]
            share = risk[client["AcctID"]] * capital * weight / sum(weights)
            volume = max(1, int(round(share / (price * mult * ratio))))
            if n == 0 and (index, direction) == (COPPER, "2"):
                volume = max(volume, 4)
            today = rng.choice([0, 0, volume // 2, volume])
            held[client["AcctID"]].append({"index": index, "side": direction, "volume": volume, "today": today,
                                           "near": price + tick * rng.randint(-40, 40)})
    return accounts, clients, agents, branches, held, risk


def over(client_count):
    # The clients over their money: the first three (the alerts, the server
    # ban and the force close name them) and one in sixteen of the others.
    return {n for n in range(client_count) if n < 3 or n % 16 == 15}


def instrument(iid):
    return next(i for i in INSTRUMENTS if i[0] == iid)


def tick_price(price, tick):
    return money(round(price / tick) * tick)


def plan_trades(clients, held, days, rng, round_trips):
    # Every trade of the month and of today: the opens of the lots held now
    # (the earlier ones on days of the month, today's today) and, with
    # `round_trips`, lots opened and closed again within the month. A day is
    # an index into `days`, len(days) being today.
    planned = []
    today = len(days)

    def at(day, early):
        # Morning for the opens of a round trip, afternoon for its close, so
        # a close on the day of its open comes after it.
        hour, minute = (rng.choice([9, 10]), rng.randrange(60)) if early else (rng.choice([13, 14]), rng.randrange(30, 60))
        return day, "%02d:%02d:%02d" % (hour, minute, rng.randrange(60))

    for client in clients:
        acct = client["AcctID"]
        for plan in held[acct]:
            iid, _, _, tick, _, price, _ = INSTRUMENTS[plan["index"]]
            earlier = plan["volume"] - plan["today"]
            parts = [earlier] if earlier < 2 or rng.random() < 0.5 else [earlier // 2, earlier - earlier // 2]
            for part in parts:
                if part > 0:
                    planned.append((acct, iid, plan["side"], "0", part,
                                    tick_price(plan["near"] + tick * rng.randint(-5, 5), tick),
                                    at(rng.randrange(today), rng.random() < 0.5)))
            if plan["today"] > 0:
                planned.append((acct, iid, plan["side"], "0", plan["today"],
                                tick_price(price + tick * rng.randint(-20, 20), tick), at(today, rng.random() < 0.5)))
        for _ in range(rng.choice(round_trips)):
            iid, _, _, tick, _, price, _ = INSTRUMENTS[rng.randrange(len(INSTRUMENTS))]
            side = rng.choice("23")
            lots = rng.choice([1, 2, 3, 5])
            opened = rng.randrange(today + 1)
            closed = rng.randrange(opened, today + 1)
            planned.append((acct, iid, side, "0", lots, tick_price(price + tick * rng.randint(-60, 60), tick),
                            at(opened, True)))
            planned.append((acct, iid, side, "3" if closed == opened else "1", lots,
                            tick_price(price + tick * rng.randint(-60, 60), tick), at(closed, False)))
    return planned


class Books:
    """One client's lots, trade by trade: what the test server works its
    statements out from, done the same way here for the settlement lines and
    today's positions. An open adds a lot; a close of today's lots (平今) takes
    the day's lots, any other close the earlier lots first, oldest first."""

    def __init__(self):
        self.lots = {}   # (instrument, side) -> [[open day, price, volume, commission a lot]]

    def book(self, day, iid, side, offset, volume, price, commission):
        mult = instrument(iid)[2]
        lots = self.lots.setdefault((iid, side), [])
        if offset == "0":
            lots.append([day, price, volume, commission / volume])
            return 0.0
        order = [l for l in lots if l[0] == day] if offset == "3" else \
            [l for l in lots if l[0] < day] + [l for l in lots if l[0] == day]
        left, profit = volume, 0.0
        for lot in order:
            taken = min(left, lot[2])
            lot[2] -= taken
            left -= taken
            profit += (1 if side == "2" else -1) * (price - lot[1]) * taken * mult
            if left == 0:
                break
        assert left == 0, "a close of more lots than held"
        self.lots[(iid, side)] = [l for l in lots if l[2] > 0]
        return profit

    def valued(self):
        # Profit and margin of every lot held at its instrument's settlement
        # price (where the market starts it), per position.
        found = {}
        for (iid, side), lots in self.lots.items():
            _, _, mult, _, ratio, price, _ = instrument(iid)
            sign = 1 if side == "2" else -1
            for day, open_price, volume, _ in lots:
                row = found.setdefault((iid, side), {"volume": 0, "cost": 0.0, "profit": 0.0, "margin": 0.0})
                row["volume"] += volume
                row["cost"] += open_price * volume * mult
                row["profit"] += sign * (price - open_price) * volume * mult
                row["margin"] += price * volume * mult * ratio
        return found


def trade_rows(planned, days, today):
    # The trades in the order they happened, each with its close profit and
    # commission, and every client's books at each settlement and now.
    dated = list(days) + [today]
    rows, books, settled = [], {}, {}
    ordered = sorted(range(len(planned)), key=lambda n: (planned[n][6], n))
    for n in ordered:
        acct, iid, side, offset, volume, price, (day, time) = planned[n]
        books.setdefault(acct, Books())
        commission = money(volume * COMMISSION_PER_LOT)
        profit = books[acct].book(day, iid, side, offset, volume, price, commission)
        closing_long = side == "2" and offset != "0"
        opening_short = side == "3" and offset == "0"
        rows.append({"BrokerID": BROKER, "InvestorID": acct, "InstrumentID": iid, "TradingDay": ymd(dated[day]),
                     "TradeDate": ymd(dated[day]), "TradeTime": time,
                     "Direction": "1" if closing_long or opening_short else "0", "OffsetFlag": offset,
                     "Price": price, "Volume": volume, "Commission": commission, "CloseProfit": money(profit)})
        # The books at each day's settlement: as after the day's last trade.
        settled.setdefault(acct, {})[day] = books[acct].valued()
    return rows, settled, books


def at_day(settled, acct, day):
    # An account's positions at a day's settlement: those after its last trade on or before the day.
    mine = settled.get(acct, {})
    known = [d for d in mine if d <= day]
    return mine[max(known)] if known else {}


def transfers_of(clients, days, today, rng, count):
    dated = list(days) + [today]
    transfers = []
    for n in range(count):
        day = dated[rng.randrange(len(dated))]
        acct = clients[rng.randrange(len(clients))]["AcctID"]
        amount = rng.choice([1, 1, -1]) * rng.choice([20000, 50000, 100000])
        transfers.append({"TradeAmount": float(amount), "BrokerID": BROKER, "AccountID": acct,
                          "TradingDay": ymd(day), "InsertDT": day.isoformat() + "T%02d:%02d:00" % (8 + n % 7, n % 60),
                          "TID": "银期转账-%04d" % (n + 1), "CurrencyID": "CNY", "CreditAmount": 0.0})
    transfers.sort(key=lambda t: t["InsertDT"])
    return transfers


def of_account_and_day(rows, owner):
    found = {}
    for row in rows:
        found.setdefault((row[owner], row["TradingDay"]), []).append(row)
    return found


def positions_now(clients, held, books, today):
    # The positions held now, from the books after today's trades: today's
    # lots are those opened today and still held; lots all from before today
    # read as history (PositionDate "2").
    positions = []
    for client in clients:
        acct = client["AcctID"]
        mine = books.get(acct, Books())
        for plan in held[acct]:
            iid, _, mult, _, ratio, price, _ = INSTRUMENTS[plan["index"]]
            lots = mine.lots.get((iid, plan["side"]), [])
            volume = sum(l[2] for l in lots)
            assert volume == plan["volume"], (acct, iid, volume, plan["volume"])
            todays = [l for l in lots if l[0] == today]
            opened_today = sum(l[2] for l in todays)
            cost = money(sum(l[1] * l[2] * mult for l in lots))
            sign = 1 if plan["side"] == "2" else -1
            positions.append({"InstrumentID": iid, "BrokerID": BROKER, "InvestorID": acct,
                              "PosiDirection": plan["side"], "HedgeFlag": "1",
                              "PositionDate": "1" if opened_today else "2", "Position": volume,
                              "TodayPosition": opened_today, "PositionCost": cost, "OpenCost": cost,
                              "UseMargin": money(price * volume * mult * ratio),
                              "Commission": money(sum(l[3] * l[2] for l in todays)),
                              "PositionProfit": money(sign * (price * volume * mult - cost))})
    return positions


def funds_of(accounts, positions, trades, transfers, today, rng, upper, risk):
    # Today's funds: its money moved and traded are the account's own of
    # today; its margin and position profit its positions'. A client's
    # equity carries its margin at the client's risk. The previous balance
    # is what the walk back through the month starts from.
    traded = of_account_and_day(trades, "InvestorID")
    moved = of_account_and_day(transfers, "AccountID")
    by_account = {}
    for p in positions:
        by_account.setdefault(p["InvestorID"], []).append(p)
    funds = []
    for acct in accounts:
        mine = by_account.get(acct["AcctID"], [])
        margin = money(sum(p["UseMargin"] for p in mine))
        profit = money(sum(p["PositionProfit"] for p in mine))
        rich = 50 if acct is accounts[0] else 10 if acct in upper else 1
        pre = rng.choice([1, 1.5, 2, 3, 5, 8]) * 100000 * rich
        mine_traded = traded.get((acct["AcctID"], ymd(today)), [])
        mine_moved = moved.get((acct["AcctID"], ymd(today)), [])
        close = money(sum((t["CloseProfit"] for t in mine_traded), 0.0))
        commission = money(sum((t["Commission"] for t in mine_traded), 0.0))
        deposit = money(sum((t["TradeAmount"] for t in mine_moved if t["TradeAmount"] > 0), 0.0))
        withdraw = money(sum((-t["TradeAmount"] for t in mine_moved if t["TradeAmount"] < 0), 0.0))
        balance = pre + deposit - withdraw + close + profit - commission
        if margin > 0:
            balance = margin / risk[acct["AcctID"]]
            pre = balance - deposit + withdraw - close - profit + commission
        # The net value as the desk works it out from the row: the equity
        # less the money moved in and out, a share.
        shares = money(pre)
        earned = money(pre) + close + profit - commission
        funds.append({"BrokerID": BROKER, "AccountID": acct["AcctID"], "PreBalance": money(pre), "Deposit": deposit,
                      "Withdraw": withdraw, "CurrMargin": margin, "Commission": commission,
                      "CloseProfit": close, "PositionProfit": profit, "Available": money(balance - margin),
                      "WithdrawQuota": money(max(balance - margin, 0) * 0.95), "Credit": 0.0,
                      "Shares": shares, "NetValue": round(earned / shares, 4) if abs(shares) >= 1e-6 else 0.0})
    return funds


def settlement_lines(accounts, funds, days, trades, transfers, settled):
    # Walked back from today's funds: the last day's closing balance is the
    # funds' previous balance, as the desk shows both. A day's money is its
    # trades' close profit and commission and its transfers; its position
    # profit and margin those of the lots held at its settlement.
    lines = []
    by_id = {f["AccountID"]: f for f in funds}
    traded = of_account_and_day(trades, "InvestorID")
    transferred = of_account_and_day(transfers, "AccountID")
    for acct in accounts:
        balance = by_id[acct["AcctID"]]["PreBalance"]
        walked = []
        for index in reversed(range(len(days))):
            day = ymd(days[index])
            mine = traded.get((acct["AcctID"], day), [])
            moved = sum((t["TradeAmount"] for t in transferred.get((acct["AcctID"], day), [])), 0.0)
            held = at_day(settled, acct["AcctID"], index).values()
            close = money(sum((t["CloseProfit"] for t in mine), 0.0))
            commission = money(sum((t["Commission"] for t in mine), 0.0))
            position = money(sum((p["profit"] for p in held), 0.0))
            margin = money(sum((p["margin"] for p in held), 0.0))
            # The closing balance takes the closed trades; the held
            # positions' profit is in the equity only.
            pre = money(balance - moved - close + commission)
            walked.append({"TradingDay": day, "SettlementID": 1, "BrokerID": BROKER,
                           "InvestorID": acct["AcctID"], "SequenceNo": 0, "PreBalance": pre,
                           "Balance": money(balance), "Available": money(balance - margin),
                           "WithdrawQuota": money(max(balance - margin, 0) * 0.95), "CloseProfit": close,
                           "PositionProfit": position, "Commission": commission,
                           "Equity": money(balance + position), "CurrMargin": margin})
            balance = pre
        for seq, line in enumerate(reversed(walked), 1):
            line["SequenceNo"] = seq
            lines.append(line)
    return lines


def orders_of(clients, trades, today, rng):
    # Today's orders are those of today's trades, lot for lot: most filled
    # whole, some filled in part and still waiting or cancelled since, and a
    # few cancelled before anything traded. Each of today's trades names its
    # order's local number. The waiting orders come last.
    orders, ref = [], 0

    def order(acct, iid, direction, offset, price, volume, local, status, time, message, session):
        nonlocal ref
        ref += 1
        return {"BrokerID": BROKER, "InvestorID": acct, "InstrumentID": iid, "OrderRef": str(ref),
                "Direction": direction, "CombOffsetFlag": offset, "LimitPrice": price,
                "VolumeTotalOriginal": volume, "OrderLocalID": local, "OrderStatus": status, "InsertTime": time,
                "FrontID": 1, "SessionID": session, "StatusMsg": message}

    todays = [t for t in trades if t["TradingDay"] == ymd(today)]
    for n, trade in enumerate(todays):
        local = "%06d" % (n + 1)
        trade["OrderLocalID"] = local
        status, message, extra = ("0", "全部成交", 0)
        if n % 15 == 3:
            status, message, extra = ("1", "部分成交", rng.choice([1, 2, 5]))
        elif n % 7 == 5:
            status, message, extra = ("5", "已撤单", rng.choice([1, 2]))
        orders.append(order(trade["InvestorID"], trade["InstrumentID"], trade["Direction"], trade["OffsetFlag"],
                            trade["Price"], trade["Volume"] + extra, local, status, trade["TradeTime"], message,
                            100 + n))
    for n in range(min(4, len(todays))):
        acct = clients[(n * 11) % len(clients)]["AcctID"]
        iid, _, _, tick, _, price, _ = INSTRUMENTS[(n * 5) % len(INSTRUMENTS)]
        orders.append(order(acct, iid, "0" if n % 2 else "1", "0", tick_price(price + tick * rng.randint(-30, 30), tick),
                            rng.choice([1, 2, 5]), "%06d" % (len(todays) + n + 1), "5", "%02d:%02d:00" % (9 + n, 15 + n),
                            "已撤单", 100 + len(todays) + n))
    # Waiting orders; two accounts' exchange gave the same local order number.
    waiting = [(clients[1], "rb2505", "0", "0", 3420.0, 5, "000123", "21:05:11"),
               (clients[2], "m2505", "1", "1", 2985.0, 10, "000123", "21:06:40"),
               (clients[3], "au2506", "0", "0", 612.3, 2, "000124", "21:10:02"),
               (clients[4], "IF2503", "1", "0", 3985.4, 1, "000125", "09:31:27")]
    ref = 24
    for n, (client, iid, direction, offset, price, volume, local, time) in enumerate(waiting):
        orders.append(order(client["AcctID"], iid, direction, offset, price, volume, local, "3", time, "未成交", 200 + n))
    return orders


def messages_of(clients, days, rng):
    items = [(1, "风险度", "风险度超过 80%", "已短信提醒"), (2, "风险度", "风险度超过 90%", "已电话通知"),
             (3, "风险度", "风险度超过 100%，追加保证金", "客户已入金"), (3, "风控用户强平", "保证金不足，已强平", "")]
    messages = []
    for n in range(30):
        day = days[n * len(days) // 30]
        level, item, detail, remark = items[n % len(items)]
        messages.append({"MsgLevel": level, "InvestorID": clients[rng.randrange(len(clients))]["AcctID"],
                         "RiskItem": item, "RiskDetail": detail,
                         "InsertDT": day.isoformat() + "T%02d:%02d:00" % (9 + n % 6, (n * 11) % 60),
                         "SendFlag": 1, "RecvUser": "risk01", "Remarks": remark})
    return messages


def risk_pushes(clients, thin):
    # One risk message a minute, turning over three accounts; the first soon after the login.
    pushes = []
    texts = [(2, "风险度", "风险度超过 90%"), (3, "风险度", "风险度超过 100%，请追加保证金"),
             (1, "资金", "可用资金低于 5 万")]
    for n, (level, item, detail) in enumerate(texts):
        pushes.append({"afterMs": 10000 + 60000 * n, "everyMs": 180000, "times": 400,
                       "type": "onSubscribeRiskInfo", "record": "RiskInfo",
                       "fields": {"ID": n + 1, "Level": level, "AccountID": thin[n % len(thin)], "Item": item,
                                  "Details": detail}})
    # One message about a forced close, a few minutes in: the reminder
    # (window and sound) comes up once.
    pushes.append({"afterMs": 180000, "type": "onSubscribeRiskInfo", "record": "RiskInfo",
                   "fields": {"ID": len(texts) + 1, "Level": 3, "AccountID": thin[0], "Item": "风控用户强平",
                              "Details": "保证金不足，风控用户强平 2 手"}})
    return pushes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=0, help="accounts in all (default: the demo's)")
    parser.add_argument("--positions", type=int, default=0, help="positions in all (default: the demo's)")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.json"))
    parser.add_argument("--seed", type=int, default=27)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    # The ledger draws from its own numbers, so the desk's tree, positions
    # and funds draw what they always drew.
    ledger_rng = random.Random(args.seed * 1000 + 1)

    grown = args.accounts > 0
    total = args.accounts if grown else 56
    agents = 3 if not grown else max(3, total // 1000)
    branches = 5 if not grown else max(5, total // 100)
    clients = total - 1 - agents - branches
    if clients < 1:
        parser.error("--accounts: at least %d" % (agents + branches + 2))
    position_count = args.positions if args.positions > 0 else 2 * clients
    accounts, client_list, agent_list, branch_list, held, risk = build(agents, branches, clients, position_count, rng)
    upper = accounts[:1 + agents + branches]
    # The month: every weekday of the four weeks before today. A grown desk
    # keeps the last day only, its lots all opened then.
    days = trading_days(LAST_DAY, 1 if grown else 20)
    if grown:
        for plans in held.values():
            for plan in plans:
                plan["today"] = 0
    planned = plan_trades(client_list, held, days, ledger_rng, [0] if grown else [0, 1, 1, 2, 3])
    trades, settled, books = trade_rows(planned, days, TODAY)
    transfers = transfers_of(client_list, days, TODAY, ledger_rng, 0 if grown else 24)
    positions = positions_now(client_list, held, books, len(days))
    funds = funds_of(accounts, positions, trades, transfers, TODAY, rng, upper, risk)
    settlements = settlement_lines(accounts, funds, days, trades, transfers, settled)
    # The thin clients (little over their margin) are the ones the messages name.
    by_id = {f["AccountID"]: f for f in funds}
    thin = [c["AcctID"] for c in client_list
            if by_id[c["AcctID"]]["CurrMargin"] > 0 and by_id[c["AcctID"]]["Available"] < 0.1 * by_id[c["AcctID"]]["CurrMargin"]]
    thin = thin or [client_list[0]["AcctID"]]
    orders = orders_of(client_list, trades, TODAY, ledger_rng)
    bans = [{"AcctID": thin[0], "BrokerID": BROKER, "BanOpenType": 0, "Time": 1797037200000, "opCode": 0, "detail": 3},
            {"AcctID": client_list[5]["AcctID"], "BrokerID": BROKER, "BanOpenType": 1, "Time": 1797045600000,
             "opCode": 0, "detail": 0}]
    instruments = [{"InstrumentID": iid, "InstrumentName": name, "VolumeMultiple": mult, "PriceTick": float(tick),
                    "IsTrading": 1, "LongMarginRatio": ratio, "ShortMarginRatio": ratio, "StrikePrice": 0.0,
                    "ExchangeID": exchange}
                   for iid, name, mult, tick, ratio, _, exchange in INSTRUMENTS]
    # The statements (9527) the server works out from these when asked.
    answers = {"9528": messages_of(client_list, days, rng), "9529": transfers, "9530": trades, "9531": instruments}
    ids = [i[0] for i in INSTRUMENTS]
    scenario = {
        "session": "demo",
        "users": [{"user": "risk01", "password": "pw01", "result": {"CompanyID": 1, "UserID": 7, "RoleID": 1}}],
        "loginError": {"ID": 1, "Msg": "用户名或密码错误"},
        "accounts": accounts,
        "funds": funds,
        "positions": positions,
        "settlements": settlements,
        "orders": orders,
        "bans": bans,
        "history": answers,
        "returnValues": {"reqInputOrder": 0, "reqInputOrderBanOpen": 0, "reqRemoveBanOpen": 0},
        # Cancels, lifts and force closes change what the server answers next;
        # history answers keep the asked account's subtree and dates;
        # statements come from the trades, transfers and settlement lines;
        # the month is moved to end the weekday before the day it is played,
        # today's rows to lie before the moment it starts.
        "appliesActions": True,
        "filtersHistory": True,
        "statementsFromLedger": True,
        "datedToRun": True,
        "market": {"credentials": {"broker": BROKER, "user": "md01", "password": "md-demo"},
                   "stream": {"instruments": ids, "perSecond": 2, "basePrice": 100,
                              "prices": {i[0]: {"base": i[5], "step": i[3]} for i in INSTRUMENTS}, "swing": 40}},
        "answers": [{"request": "reqQryMdInstruments", "type": "onQryMdInstruments", "record": "RiskInstruments",
                     "fields": {"Instruments": "|".join(ids)}}],
        "pushes": risk_pushes(client_list, thin),
        # The last waiting order fills soon after the login, booked as a trade.
        "fills": [{"afterMs": 45000, "InvestorID": orders[-1]["InvestorID"], "OrderLocalID": orders[-1]["OrderLocalID"]}],
    }
    with open(args.out, "w", encoding="utf-8") as out:
        if grown:
            json.dump(scenario, out, ensure_ascii=False, separators=(",", ":"))
        else:
            # One record a line: a person reads and edits the demo.
            out.write("{\n")
            keys = list(scenario)
            for n, key in enumerate(keys):
                value = scenario[key]
                comma = "," if n < len(keys) - 1 else ""
                if key == "history":
                    out.write('  "history": {\n')
                    out.write(",\n".join('    "%s": %s' % (k, json.dumps(v, ensure_ascii=False)) for k, v in value.items()))
                    out.write("\n  }%s\n" % comma)
                elif isinstance(value, list) and value and isinstance(value[0], dict):
                    out.write('  "%s": [\n' % key)
                    out.write(",\n".join("    " + json.dumps(v, ensure_ascii=False) for v in value))
                    out.write("\n  ]%s\n" % comma)
                else:
                    out.write('  "%s": %s%s\n' % (key, json.dumps(value, ensure_ascii=False), comma))
            out.write("}\n")
    print("%s: %d accounts, %d positions, %d orders" % (args.out, len(accounts), len(positions), len(orders)))


if __name__ == "__main__":
    main()
